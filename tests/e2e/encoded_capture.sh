#!/usr/bin/env bash
# Encoded capture end to end: the same two seconds captured to AVI, to MKV and to MP4. The MKV
# master must decode to the AVI's frames and samples exactly; the MP4 must be what video sites
# take (H.264 High, 4:2:0, BT.709 limited range written into the stream, AAC-LC, index first)
# and stay close to the AVI's frames; other frame rates must carry exactly their share of samples.
set -euo pipefail
zorvane=$1
source_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
ln -s "$source_dir/data" data

fail() { echo "FAIL: $*" >&2; exit 1; }
capture() {
  local log=$1
  shift
  SDL_AUDIODRIVER=dummy ZORVANE_BATCH=1 "$zorvane" --no-dialog --window --size 320x180 --archive-mode loose \
    "$@" > "$log" 2> "$log.err" || { cat "$log" "$log.err"; fail "capture $*"; }
}
probe() { ffprobe -v error -count_frames -show_entries "$2" -of compact=p=0 "$1"; }

capture avi.log --capture-file master.avi --until 2
capture mkv.log --capture-file master.mkv --until 2
capture mp4.log --capture-file web.mp4 --until 2
grep -q "Finished writing master.mkv" mkv.log || fail "no end line for the MKV"
# Standard error is no terminal here: a plain progress line at every tenth, the last at 100%.
[ "$(grep -c ' of 60 frames' mkv.log.err)" = 10 ] || fail "progress lines: $(cat mkv.log.err)"
grep -q '^60 of 60 frames (100%)' mkv.log.err || fail "last progress line: $(cat mkv.log.err)"

[ "$(probe master.mkv stream=codec_name,nb_read_frames | tr '\n' ' ')" = \
  "codec_name=ffv1|nb_read_frames=60 codec_name=flac|nb_read_frames=20 " ] || fail "MKV streams"
for stream in "v -pix_fmt bgr24 -f rawvideo" "a -f s16le"; do
  set -- $stream
  map=$1
  shift
  [ "$(ffmpeg -v error -i master.mkv -map "0:$map" "$@" - | md5sum)" = \
    "$(ffmpeg -v error -i master.01.avi -map "0:$map" "$@" - | md5sum)" ] || fail "the MKV's $map stream differs from the AVI's"
done

[ "$(probe web.mp4 stream=codec_name,profile,pix_fmt,color_range,color_space,r_frame_rate,nb_read_frames | sed -n 1p)" = \
  "codec_name=h264|profile=High|pix_fmt=yuv420p|color_range=tv|color_space=bt709|r_frame_rate=30/1|nb_read_frames=60" ] ||
  fail "MP4 video: $(probe web.mp4 stream=codec_name,profile,pix_fmt,color_range,color_space,r_frame_rate,nb_read_frames)"
[ "$(ffprobe -v error -show_entries stream=codec_name,profile,duration -of compact=p=0 web.mp4 | tr '\n' ' ')" = \
  "codec_name=h264|profile=High|duration=2.000000 codec_name=aac|profile=LC|duration=2.000000 " ] ||
  fail "MP4 streams: $(ffprobe -v error -show_entries stream=codec_name,profile,duration -of compact=p=0 web.mp4)"
python3 - web.mp4 <<'PYEOF' || fail "the MP4's index is not before its data"
import sys
data = open(sys.argv[1], 'rb').read()
sys.exit(0 if 0 <= data.find(b'moov') < data.find(b'mdat') else 1)
PYEOF
psnr=$(ffmpeg -i web.mp4 -i master.01.avi -lavfi \
  "[0:v]scale=in_color_matrix=bt709:in_range=tv,format=bgr24[a];[1:v]format=bgr24[b];[a][b]psnr" -f null - 2>&1 |
  sed -n 's/.*average:\([0-9.]*\) min:\([0-9.]*\).*/\2/p')
python3 -c "import sys; sys.exit(0 if float('$psnr') >= 40 else 1)" || fail "MP4 frames' lowest PSNR $psnr dB"

# Frame n carries the samples from floor(n x 44100 / fps) on: 24 frames a second alternate
# 1837 and 1838 sample frames, 60 a second take 735 each; a second is 44100 either way.
capture fps24.log --capture-file f24.avi --fps 24 --until 1
capture fps60.log --capture-file f60.avi --fps 60 --until 1
samples() { sed -n 's/.*Dumped frame [0-9]* and wrote \([0-9]*\) samples.*/\1/p' "$1"; }
[ "$(samples fps24.log | head -4 | tr '\n' ' ')" = "3674 3676 3674 3676 " ] || fail "24 fps samples"
[ "$(samples fps24.log | awk '{s += $1} END {print NR, s}')" = "24 88200" ] || fail "24 fps total"
[ "$(samples fps60.log | sort -u | tr '\n' ' ')" = "1470 " ] || fail "60 fps samples"
[ "$(ffprobe -v error -show_entries stream=r_frame_rate,nb_frames -of compact=p=0 f60.01.avi | sed -n 1p)" = \
  "r_frame_rate=60/1|nb_frames=60" ] || fail "60 fps video stream"

# 11 frames at 105 a second hold 4620 sample frames: a whole FLAC block and 12 samples, less than
# a millisecond, and a length that is no whole number of milliseconds. The MKV must not claim a
# whole block more sound than it holds, nor the MP4 cut its sound to the millisecond.
capture short-mkv.log --capture-file short.mkv --fps 105 --until 0.1
capture short-mp4.log --capture-file short.mp4 --fps 105 --until 0.1
[ "$(ffprobe -v error -show_entries format=duration -of csv=p=0 short.mkv)" = 0.105000 ] ||
  fail "short MKV lasts $(ffprobe -v error -show_entries format=duration -of csv=p=0 short.mkv) s"
[ "$(ffprobe -v error -select_streams a -show_entries stream=duration_ts -of csv=p=0 short.mp4)" = 4620 ] ||
  fail "short MP4 sound: $(ffprobe -v error -select_streams a -show_entries stream=duration_ts -of csv=p=0 short.mp4)"

# Off screen, a capture larger than the X screen (1280x1024) is drawn whole: the right third of
# 1920 columns, all beyond the screen's edge, is as bright as in a window capture that fits.
# Supersampled twice, 960x540 is the large picture's 2x2 means.
capture big.log --capture-file big.mkv --capture-size 1920x1080 --from 44 --until 44.1
capture win.log --capture-file win.mkv --size 960x540 --from 44 --until 44.1
capture half.log --capture-file half.mkv --capture-size 960x540 --supersample 2 --from 44 --until 44.1
right_third() {
  ffmpeg -v error -i "$1" -vf "crop=iw/3:ih:iw*2/3:0,format=gray,signalstats,metadata=print:key=lavfi.signalstats.YAVG:file=-" \
    -f null - | sed -n 's/.*YAVG=//p' | head -1
}
python3 -c "import sys; a, b = float(sys.argv[1]), float(sys.argv[2]); sys.exit(0 if b > 10 and abs(a - b) < 0.1 * b else 1)" \
  "$(right_third big.mkv)" "$(right_third win.mkv)" || fail "off-screen right third $(right_third big.mkv), window $(right_third win.mkv)"
psnr=$(ffmpeg -i half.mkv -i big.mkv -lavfi "[1:v]scale=960:540:flags=area[b];[0:v][b]psnr" -f null - 2>&1 |
  sed -n 's/.*average:\([0-9.inf]*\) min:\([0-9.inf]*\).*/\2/p')
python3 -c "import sys; sys.exit(0 if float('$psnr') >= 50 else 1)" || fail "supersampled frames' lowest PSNR $psnr dB"
if SDL_AUDIODRIVER=dummy ZORVANE_BATCH=1 "$zorvane" --no-dialog --window --size 160x90 --capture-file huge.mkv \
    --capture-size 16384x16384 --supersample 4 --archive-mode loose > huge.log 2>&1; then fail "a 65536-pixel capture ran"; fi
grep -q "Can't capture at 16384x16384 supersampled 4x: this driver draws pictures of at most" huge.log ||
  fail "no size refusal: $(tail -3 huge.log)"
[ ! -e huge.mkv ] || fail "the refused capture left a file"
# A size the driver draws but the cameras refuse is told before the show loads, not after it.
if SDL_AUDIODRIVER=dummy ZORVANE_BATCH=1 "$zorvane" --no-dialog --window --size 160x90 --capture-file wide.mkv \
    --capture-size 12000x9000 --archive-mode loose > wide.log 2>&1; then fail "a 12000-pixel capture ran"; fi
grep -q "Can't draw the show at 12000x6749: its cameras take pictures of at most 10000x10000" wide.log ||
  fail "no camera size refusal: $(tail -3 wide.log)"

# A file size limit mid-capture ends the run with a report naming the file and the system's
# reason (not SIGXFSZ), and the fragments that reached the disk play under the partial name.
if bash -c 'ulimit -f 300; exec env SDL_AUDIODRIVER=dummy ZORVANE_BATCH=1 "$0" --no-dialog \
    --window --size 640x360 --capture-file cut.mp4 --crf 1 --until 6 --archive-mode loose' "$zorvane" > cut.log 2>&1; then
  fail "capture past the file size limit succeeded"
fi
grep -q "Failed to write video file cut.mp4: File too large.* kept in cut.partial-[0-9]*.mp4" cut.log || { cat cut.log; fail "limit report"; }
kept=$(ffprobe -v error -count_frames -select_streams v -show_entries stream=nb_read_frames -of csv=p=0 cut.partial-*.mp4)
[ "$kept" -gt 0 ] && [ "$kept" -lt 180 ] || fail "the cut MP4 plays $kept frames"

# A capture run again and stopped a second after its first frame leaves the earlier file whole.
# Killed, what it wrote stays under the partial name; asked to stop (SIGTERM, as SDL takes Ctrl-C
# and a closed window too; a script's background job ignores Ctrl-C) it finishes that file,
# says so and exits 1. A link is followed: its target is replaced, the link stays.
mkdir target
ln -s target/web.mp4 link.mp4
cp web.mp4 target/web.mp4
for signal in KILL TERM; do
  SDL_AUDIODRIVER=dummy ZORVANE_BATCH=1 "$zorvane" --no-dialog --window --size 160x90 --capture-file link.mp4 \
    --until 60 --archive-mode loose > stop.log 2>&1 &
  pid=$!
  for _ in $(seq 300); do grep -q "Dumped frame 0 " stop.log && break; sleep 0.2; done
  sleep 1
  kill -$signal "$pid"
  code=0
  wait "$pid" || code=$?
  [ "$code" != 0 ] || fail "SIG$signal: exit 0"
  cmp -s web.mp4 target/web.mp4 && [ "$(probe target/web.mp4 stream=nb_read_frames | tr '\n' ' ')" = \
    "nb_read_frames=60 nb_read_frames=87 " ] || fail "SIG$signal: the earlier capture was changed"
  # A killed run keeps what reached the disk, which on a busy machine may be nothing yet.
  if [ $signal = KILL ]; then kept=-e; else kept=-s; fi
  [ $kept target/web.partial-$pid.mp4 ] || fail "SIG$signal: nothing kept: $(ls target)"
done
grep -q "The capture was cut short: [0-9]* of 1800 frames written into target/web.partial-$pid.mp4; target/web.mp4 is left as it was" \
  stop.log || { tail -5 stop.log; fail "no word of the cut"; }
frames=$(ffprobe -v error -count_frames -select_streams v -show_entries stream=nb_read_frames -of csv=p=0 target/web.partial-$pid.mp4)
[ "$frames" -gt 1 ] || fail "the interrupted MP4 has $frames frames"
capture link.log --capture-file link.mp4 --until 1
[ -L link.mp4 ] && [ "$(probe target/web.mp4 stream=nb_read_frames | sed -n 1p)" = "nb_read_frames=30" ] || fail "link not followed"

# A FIFO is refused before the show loads (its index rewrite hung forever); so is a cut encoders'
# module or one of another build, before it is mapped or called. Without the module beside it
# (a player built without them) an encoded capture is refused with the reason. Nothing is written.
mkfifo pipe.mp4
timeout 60 env SDL_AUDIODRIVER=dummy ZORVANE_BATCH=1 "$zorvane" --no-dialog --window --size 160x90 --capture-file pipe.mp4 \
  --archive-mode loose > pipe.log 2>&1 && fail "a capture into a FIFO ran"
grep -A1 "^Failed to open video file pipe.mp4$" pipe.log | grep -q "^pipe.mp4: is not a regular file" || fail "FIFO: $(cat pipe.log)"
! grep -q "Dumping to video file" pipe.log || fail "the FIFO was refused only after the show loaded"
mkdir player
cp "$zorvane" player/zorvane
head -c 20000 "$(dirname "$zorvane")/zorvane-encoders.so" > player/zorvane-encoders.so
printf 'extern "C" const char* zorvane_encoder_stamp() { return "another"; }\n' > other.cpp
for module in cut other none; do
  if [ $module = other ]; then c++ -shared -fPIC -o player/zorvane-encoders.so other.cpp; fi
  if [ $module = none ]; then rm player/zorvane-encoders.so; fi
  if SDL_AUDIODRIVER=dummy ZORVANE_BATCH=1 player/zorvane --no-dialog --window --size 160x90 --capture-file m-$module.mp4 \
      --archive-mode loose > m-$module.log 2>&1; then fail "an encoded capture ran with module $module"; fi
  grep -q "^Failed to open video file m-$module.mp4$" m-$module.log || fail "$module: $(tail -3 m-$module.log)"
  [ -z "$(ls m-$module*.mp4 2>/dev/null)" ] || fail "the refused capture left a file"
done
grep -q "zorvane-encoders.so is not a whole module" m-cut.log || fail "cut module: $(tail -2 m-cut.log)"
grep -q 'belongs to another build of the program (it is "another"' m-other.log || fail "other module: $(tail -2 m-other.log)"
grep -q "The video encoders could not be loaded: no zorvane-encoders.so in" m-none.log || fail "no module: $(tail -2 m-none.log)"

# Any other ending is a usage error that names the accepted ones, before anything is written.
set +e
SDL_AUDIODRIVER=dummy ZORVANE_BATCH=1 "$zorvane" --no-dialog --capture-file clip.mov > mov.log 2>&1
code=$?
set -e
[ "$code" = 2 ] || fail "--capture-file clip.mov: exit $code"
grep -q "the file's ending must be .avi, .mp4 or .mkv" mov.log || fail "usage error: $(cat mov.log)"
echo "encoded capture ok"
