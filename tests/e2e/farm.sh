#!/usr/bin/env bash
# The render farm end to end, on local processes or on a Slurm cluster of this one machine: 2.3 s of
# the show in 4 segments, one of them made to die once mid-render, must join into a master whose
# frames and samples are a one-pass capture's, and an MP4 of exactly its frames whose sound ends
# with the picture. Locally, a rerun after a segment was damaged renders that segment alone again.
#   farm.sh BUILD_DIR SOURCE_DIR local|slurm
# Exits 77 (skipped) for slurm where it cannot run: not root, or no Slurm or munge installed.
set -euo pipefail
build=$(cd "$1" && pwd)
source_dir=$(cd "$2" && pwd)
scheduler=$3
fail() { echo "FAIL: $*" >&2; exit 1; }
if [ "$scheduler" = slurm ]; then
  if [ "$(id -u)" != 0 ]; then echo "SKIPPED: a Slurm cluster needs root"; exit 77; fi
  for tool in munged slurmctld slurmd sbatch; do
    command -v $tool > /dev/null || { echo "SKIPPED: $tool is not installed"; exit 77; }
  done
fi
work=$(mktemp -d)
cluster=$work/cluster
cleanup() {
  [ "$scheduler" != slurm ] || "$source_dir/scripts/slurm-cluster" stop "$cluster"
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work"
run() { SDL_AUDIODRIVER=dummy ZORVANE_BATCH=1 "$build/zorvane" --no-dialog --window --size 160x90 "$@"; }
(cd "$source_dir" && run --archive-mode write --pack-only --data "$work/data.zqf" > "$work/pack.log" 2>&1) ||
  fail "packing: $(tail -3 pack.log)"

# The stretch starts inside StageLights, whose smoke builds on earlier frames, and every boundary
# falls inside it too: each segment must first draw the frames its picture grows from. At 60 frames a
# second its 140 frames make segments of 35, each 583.33 ms long: a file's length is rounded to the
# millisecond, and the rounding must not add up across the joins.
stretch=(--fps 60 --capture-size 320x180 --from 29 --until 31.3333)
run --data data.zqf "${stretch[@]}" --capture-file one.mkv > one.log 2>&1 || fail "one-pass capture: $(tail -3 one.log)"
video() { ffmpeg -v error -i "$1" -map 0:v -f framemd5 - | grep -v '^#' | md5sum; }
audio() { ffmpeg -v error -i "$1" -map 0:a -f s16le - | md5sum; }
times() { ffprobe -v error -select_streams v -show_entries packet=pts -of csv=p=0 "$1"; }

if [ "$scheduler" = slurm ]; then
  "$source_dir/scripts/slurm-cluster" start "$cluster" > /dev/null
  export SLURM_CONF=$cluster/slurm.conf
  options=(--scheduler slurm --time 10)
else
  options=(--scheduler local --jobs 2)
fi
farm() { "$build/zorvane-farm" render "${stretch[@]}" --segments 4 --weights equal --data data.zqf "${options[@]}" out.mp4; }
ZORVANE_FARM_FAIL_ONCE=1 farm > farm.log 2>&1 || { cat farm.log; fail "farm render"; }
segments=out.mp4.farm/segments
[ "$(wc -l < $segments/seg-001.failures)" = 1 ] && grep -q "killed by signal 9" $segments/seg-001.failures ||
  fail "no retry of the failed segment: $(cat $segments/seg-*.failures 2>&1)"
! ls $segments/*.failures | grep -v seg-001 || fail "other segments failed"
grep -q '^Segments: 0 queued, 0 running, 4 done, 0 failed; 140 of 140 frames' farm.log || fail "progress: $(cat farm.log)"
[ "$(grep -l "without writing them" $segments/seg-00?.log | wc -l)" = 4 ] || fail "not every segment starts inside StageLights"

check() {
  local master=out.mp4.farm/result/master.mkv
  [ "$(video $master)" = "$(video one.mkv)" ] || fail "$1: the master's frames differ from the one-pass capture's"
  [ "$(audio $master)" = "$(audio one.mkv)" ] || fail "$1: the master's samples differ from the one-pass capture's"
  # Each join may round a frame's time the other way, but no further.
  paste -d' ' <(times $master) <(times one.mkv) | awk '{ d = $1 - $2; if (d > 1 || d < -1) exit 1 }' ||
    fail "$1: the master's frame times drift from the one-pass capture's: $(paste -d' ' <(times $master) <(times one.mkv) | tail -1)"
  [ "$(ffprobe -v error -count_frames -show_entries stream=codec_name,profile,nb_read_frames,duration -of compact=p=0 out.mp4 |
      tr '\n' ' ')" = "codec_name=h264|profile=High|duration=2.333333|nb_read_frames=140 codec_name=aac|profile=LC|duration=2.333333|nb_read_frames=101 " ] ||
    fail "$1: MP4 streams $(ffprobe -v error -count_frames -show_entries stream=codec_name,nb_read_frames,duration -of compact=p=0 out.mp4)"
}
check "$scheduler"

if [ "$scheduler" = local ]; then
  # A segment changed after it was verified is rendered again; the others are kept as they are.
  printf 'X' | dd of=$segments/seg-002.mkv bs=1 seek=5000 conv=notrunc status=none
  touch -d '2000-01-01' $segments/seg-000.log
  farm > again.log 2>&1 || { cat again.log; fail "resumed render"; }
  grep -q "4 segments of frames 1740 to 1880 (320x180 at 60 frames/s); 3 finished and verified, kept" again.log ||
    fail "resume: $(cat again.log)"
  [ "$(stat -c %Y $segments/seg-000.log)" = "$(date -d '2000-01-01' +%s)" ] || fail "a verified segment was rendered again"
  check "resumed"
  # A start between two frames cannot be joined frame for frame: refused before anything runs.
  code=0
  "$build/zorvane-farm" render --fps 30 --from 29.01 --until 33 --work off-grid out.mkv > grid.log 2>&1 || code=$?
  [ "$code" = 2 ] && grep -q "from 29.01 is not on the frame grid of 30 frames a second" grid.log || fail "off grid: $(cat grid.log)"
fi
echo "farm ($scheduler) ok"
