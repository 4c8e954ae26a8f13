#!/usr/bin/env bash
# The show's marks file: a run from loose files reads data/sync_tracker/marks.txt, skipping a
# line that is no mark with a line that names it; a packed run reads it from the archive, which
# takes it in like any file the show asks for; without one the show runs on its sections.
set -uo pipefail
zorvane=$1
source_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/data/sync_tracker"
for entry in "$source_dir"/data/*; do
  [ "$(basename "$entry")" = sync_tracker ] || ln -s "$entry" "$work/data/"
done
# The show's own marks file stays out: the test writes its own, which must not go through a link.
for entry in "$source_dir"/data/sync_tracker/*; do
  [ "$(basename "$entry")" = marks.txt ] || ln -s "$entry" "$work/data/sync_tracker/"
done
printf '0 intro\n1184 the fade\nthirty-two cubes\n2560 outro\n' > "$work/data/sync_tracker/marks.txt"
cd "$work"
fail() { tail -5 run.log; echo "FAIL: $*"; exit 1; }
run() { SDL_AUDIODRIVER=dummy ZORVANE_BATCH=1 timeout 120 "$zorvane" --no-dialog --window --size 160x90 "$@" > run.log 2>&1; }

run --archive-mode write --data show.zqf --pack-only || fail "packing"
grep -q "Read 3 marks from data/sync_tracker/marks.txt" run.log || fail "marks read while packing"
grep -q "data/sync_tracker/marks.txt line 3: " run.log || fail "the bad line is not named"
rm data/sync_tracker/marks.txt
run --data show.zqf --until 0.1 || fail "the packed run"
grep -q "Read 3 marks from data/sync_tracker/marks.txt" run.log || fail "the archive's marks"
run --archive-mode loose --no-watch --until 0.1 || fail "the run without marks"
! grep -q "marks from" run.log || fail "marks read from a file that is not there"
echo ok
