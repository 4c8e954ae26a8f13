#!/usr/bin/env bash
# Live reload under trouble, in loose-file runs over a data/ made of links to the production's
# files: links that lead back up the tree end a short run on time; in a run with a display and
# without batch mode (where a message box would wait for a click), an image replaced by text,
# a folder of such links moved in, and ten thousand stray files in the music folder all leave
# the frames coming, the bad image reported on standard error with its name, and the score
# read for none of the stray files. Every run is bounded by `timeout`, so a hang fails.
set -uo pipefail
zorvane=$1
source_dir=$2
work=$(mktemp -d)
run=""
trap '[ -n "$run" ] && kill -KILL "$run" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT
cd "$work"
fail() { echo "FAIL: $*" >&2; [ -f run.log ] && tail -20 run.log >&2; exit 1; }

# data/, data/common and its images and music folders are real; everything else links to the
# sources, which no step here may change.
link_entries() { for entry in "$1"/*; do [ -e "$2/$(basename "$entry")" ] || ln -s "$entry" "$2/"; done; }
mkdir -p data/common/images data/common/music
link_entries "$source_dir/data/common/images" data/common/images
link_entries "$source_dir/data/common/music" data/common/music
link_entries "$source_dir/data/common" data/common
link_entries "$source_dir/data" data
ln -s . data/a
ln -s .. data/common/b

SDL_AUDIODRIVER=dummy ZORVANE_BATCH=1 timeout -s KILL 60 "$zorvane" --no-dialog --window --size 160x90 \
  --archive-mode loose --until 1 > short.log 2>&1
rc=$?
[ $rc = 0 ] || { tail -20 short.log >&2; fail "a run with links up the tree: exit $rc"; }
grep -q "Watching data/ for changes" short.log || { tail -20 short.log >&2; fail "no live reload in the short run"; }

# Waits for a line in the log after line $2; prints its line number.
wait_for() {
  local deadline=$((SECONDS + 60)) at
  while [ $SECONDS -lt $deadline ]; do
    at=$(tail -n "+$(($2 + 1))" run.log | grep -n -F -- "$1" | head -1 | cut -d: -f1 || true)
    [ -n "$at" ] && { echo $((at + $2)); return; }
    kill -0 "$run" 2>/dev/null || fail "the run ended before '$1'"
    sleep 0.1
  done
  fail "no line '$1'"
}
# Frames go on: the stats file gains rows within a while (it is written in blocks).
frames_go_on() {
  local before deadline=$((SECONDS + 30))
  before=$(wc -l < stats.csv)
  while [ $SECONDS -lt $deadline ]; do
    sleep 0.5
    [ "$(wc -l < stats.csv)" -gt $((before + 20)) ] && return 0
  done
  fail "frames stopped $1 (stats rows: $before, then $(wc -l < stats.csv))"
}

env -u ZORVANE_BATCH SDL_AUDIODRIVER=dummy timeout -s KILL 200 "$zorvane" --no-dialog --window --size 160x90 \
  --archive-mode loose --from 20 --stats stats.csv > run.log 2>&1 &
run=$!
mark=$(wait_for "Watching data/ for changes" 0)
frames_go_on "at the start"

rm data/common/images/diamond-plate.jpg
echo "not a picture" > data/common/images/diamond-plate.jpg
mark=$(wait_for "Reload of data/common/images/diamond-plate.jpg failed" "$mark")
grep -q "Not a JPEG file" run.log || fail "the decoder's reason is not in the report"
frames_go_on "after a bad image"

mkdir -p loops/inner
ln -s .. loops/inner/up
ln -s ../.. loops/root
mv loops data/
frames_go_on "after a folder of links moved in"

mkdir drop
(cd drop && seq -f "stray%05g.xml" 10000 | xargs touch)
mv drop data/common/music/
frames_go_on "after ten thousand files in the music folder"
! grep -q "music descriptions" run.log || fail "the score was read again for files it does not name"

# The picture is back with a good image, and the run ends on SIGTERM.
rm data/common/images/diamond-plate.jpg
ln -s "$source_dir/data/common/images/diamond-plate.jpg" data/common/images/
wait_for "Reloaded data/common/images/diamond-plate.jpg: textures" "$mark" > /dev/null
kill -TERM "$run"
wait "$run"
rc=$?
run=""
[ $rc = 0 ] || fail "SIGTERM: exit $rc"
echo ok
