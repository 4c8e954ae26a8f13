#!/usr/bin/env bash
# A MIDI performance recorded into keys: aplaymidi (alsa-utils) plays two seconds of controller 7
# going up on channel 1 into the editor's sequencer port while the headless client plays; the
# take's keys rise with it from 0 to 1, a handful of them. Needs the ALSA sequencer
# (/dev/snd/seq): skipped where there is none, as in containers.
#   controllers_midi.sh ZORVANE_EDITOR ZORVANE_TOOL
set -uo pipefail
editor=$1
tool=$2
if [ ! -e /dev/snd/seq ]; then
  echo "SKIP: no ALSA sequencer (/dev/snd/seq)"
  exit 77
fi
source "$(dirname "$0")/editor_run.sh"

# A standard MIDI file: 120 BPM, 480 ticks a beat; controller 7 from 0 to 127 over two seconds.
python3 - <<'EOF'
import struct
def var(n):
    out = [n & 0x7F]
    while n > 127:
        n >>= 7
        out.insert(0, (n & 0x7F) | 0x80)
    return bytes(out)
events = b"\x00\xff\x51\x03\x07\xa1\x20"
for value in range(128):
    events += var(0 if value == 0 else 15) + bytes([0xB0, 7, value])
events += b"\x00\xff\x2f\x00"
with open("ramp.mid", "wb") as f:
    f.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, 480) + b"MTrk" + struct.pack(">I", len(events)) + events)
EOF
mkdir tracks
cat > script <<'EOF'
map fader midi 1 cc 7 0 1
record on
await connected
await request fader
seek 64
wait 6
pause 1
save
quit
EOF
"$editor" --port 0 --base tracks --midi --script script > editor.log 2> editor-stderr.log &
editor_pid=$!
wait_for "$editor_pid" editor.log '^listening [0-9]'
port=$(awk '/^listening /{print $2; exit}' editor.log)
wait_for "$editor_pid" editor-stderr.log 'MIDI port'
midi_port=$(grep -o 'MIDI port [0-9]*:[0-9]*' editor-stderr.log | awk '{print $3}')
"$tool" sync client --port "$port" --base client fader > client.log 2>&1 &
client_pid=$!
wait_for "$editor_pid" editor.log '^row 6[4-9]$'
aplaymidi -p "$midi_port" ramp.mid > aplaymidi.log 2>&1 || fail "aplaymidi failed"
wait_for "$editor_pid" editor.log '^save 0$'
wait "$editor_pid" || fail "the editor ended with $?"
editor_pid=

grep -q '^take "fader" rows [0-9]*\.\.[0-9]*: 128 samples -> ' editor.log || fail "no take of every controller value"
"$tool" track dump tracks/_fader.track > fader.keys
keys=$(wc -l < fader.keys)
[ "$keys" -ge 2 ] && [ "$keys" -le 12 ] || fail "$keys keys for a ramp: $(cat fader.keys)"
read -r first last < <(awk '$1 == "rows" {print $2, $3}' tracks/takes/fader.*.take)
"$tool" track eval tracks/_fader.track "$first" "$last" > ends
[ "$(sed -n 1p ends)" = 0 ] && [ "$(sed -n 2p ends)" = 1 ] || fail "the keys do not run from 0 to 1: $(cat ends)"
echo PASS
