#!/usr/bin/env bash
# Finding the archive as a viewer meets it, with the player copied into a folder of its own and
# started from another: an archive found nowhere (a folder of its name beside the player is
# none) is reported with every place searched and what a viewer can do; a damaged archive in
# the current folder is the one read, and its report names it.
set -uo pipefail
zorvane=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
work=$(cd "$work" && pwd -P)
mkdir -p "$work/release/data.zqf" "$work/elsewhere"
cp "$zorvane" "$work/release/zorvane"
cd "$work/elsewhere"
fail() { echo "FAIL: $*" >&2; cat run.log >&2; exit 1; }
run() {
  ZORVANE_BATCH=1 SDL_AUDIODRIVER=dummy timeout -s KILL 60 "$work/release/zorvane" --no-dialog --window \
    --size 160x90 --until 0.1 > run.log 2>&1
  rc=$?
  [ $rc = 1 ] || fail "exit $rc"
}

run
expected="Failed to open data file data.zqf for reading.
data.zqf: No such file or directory
The places searched for data.zqf, in order:
  $work/elsewhere/data.zqf: nothing there
  $work/release/data.zqf: a folder, not an archive
  $work/share/zorvane/data.zqf: nothing there
The archive comes with the player: unpack its release again, so that data.zqf is beside the program, or name the archive with --data FILE."
grep -qzF -- "$expected" run.log || fail "the report of an archive found nowhere"

printf 'Trelvane Data File\0\1\0rest' > data.zqf
rmdir "$work/release/data.zqf"
printf 'Trelvane Data File\0\0\2' > "$work/release/data.zqf"
run
grep -qzF -- "Expected datafile format 0.2, got 1.0
$work/elsewhere/data.zqf is an archive of another version of the program" run.log ||
  fail "the report of a damaged archive"
echo ok
