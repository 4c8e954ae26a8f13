#!/usr/bin/env bash
# A performance recorded into keys: oscsendfile (liblo-tools, a real OSC client) plays a ramp, a
# sine and steps at 60 messages a second into zorvane-editor while the headless client plays;
# the client shows the values live, the take ends with the pause, and the saved tracks evaluate
# within each track's tolerance of what was sent at every row of the take, with far fewer keys
# than messages and the keys outside the take as they were. Undo brings the old keys back, and
# `zorvane-tool track thin` makes the same keys from the kept take. Without a sequencer, the
# MIDI input says why and the editor runs on.
#   controllers.sh ZORVANE_EDITOR ZORVANE_TOOL
set -uo pipefail
editor=$1
tool=$2
source "$(dirname "$0")/editor_run.sh"

mkdir tracks
# Keys far before and after any take: they must stay.
printf '0 5 0\n4000 9 0\n' | "$tool" track make tracks/_ramp.track
cp tracks/_ramp.track ramp-before.track
cat > script <<'EOF'
osc 0
map ramp /ramp 0 0 1
map sine /sine -1 1
map steps /steps 0 0 10
tolerance steps 0.02
record on
await connected
await request steps
seek 64
wait 7
pause 1
save
wait 3
undo
save
quit
EOF
"$editor" --port 0 --base tracks --script script > editor.log 2>&1 &
editor_pid=$!
wait_for "$editor_pid" editor.log '^osc [0-9]'
port=$(awk '/^listening /{print $2; exit}' editor.log)
osc_port=$(awk '/^osc /{print $2; exit}' editor.log)
grep -q '^record on "ramp" "sine" "steps"$' editor.log || fail "recording was not armed"

# Four seconds of each curve, 60 messages a second, as oscdump writes them (NTP time tags).
python3 - <<'EOF'
import math
with open("performance.osc", "w") as out:
    for k in range(240):
        t = k / 60
        tag = "%08x.%08x" % (0xEEC97000 + int(t), int((t - int(t)) * 2**32))
        ramp, sine, steps = k / 239, 0.5 + 0.5 * math.sin(math.pi * t / 2), min(4, k // 48) / 4
        out.write("%s /ramp f %.6f\n%s /sine f %.6f\n%s /steps f %.6f\n" % (tag, ramp, tag, sine, tag, steps))
EOF

"$tool" sync client --port "$port" --base client ramp sine steps > client.log 2>&1 &
client_pid=$!
# From row 64 on, so the key at row 0 is before the take.
wait_for "$editor_pid" editor.log '^row 6[4-9]$'
oscsendfile localhost "$osc_port" performance.osc > oscsendfile.log 2>&1 || fail "oscsendfile failed"
wait_for "$editor_pid" editor.log '^save 0$'
mkdir saved
cp tracks/_ramp.track tracks/_sine.track tracks/_steps.track saved/
wait "$editor_pid" || fail "the editor ended with $?"
editor_pid=
kill -INT "$client_pid"
wait "$client_pid"
client_pid=

for track in ramp sine steps; do
  grep -q "^take \"$track\" rows [0-9]*\.\.[0-9]*: 240 samples -> [0-9]* keys" editor.log || fail "no take of $track with every message"
done
# Live: the last ramp value reached the client as the key that stands for the whole track
# (index 0: the client names ramp first).
grep -q '^key 0 0 1 0$' client.log || fail "the client never showed the ramp's last value live"

# Every whole row of each take: the saved track against the curve sent, at the time the take's
# rows give the row (message k went at k/60 s).
for track in ramp sine steps; do
  take=$(ls tracks/takes/"$track".*.take 2>/dev/null | head -1)
  [ -n "$take" ] || fail "no take file of $track"
  read -r first last < <(awk '$1 == "rows" {print $2, $3}' "$take")
  "$tool" track eval "saved/_$track.track" $(seq "$first" "$last") > "$track.eval" || fail "track eval $track"
  "$tool" track dump "saved/_$track.track" > "$track.keys"
  python3 - "$take" "$track" "$first" "$last" <<'EOF' || fail "$track does not follow the performance"
import math, sys
take, track, first, last = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
# The curves as sent (message k at k/60 s) and each track's range and tolerance.
curve, lo, hi, tolerance = {
    "ramp": (lambda t: t * 60 / 239, 0, 1, 0.005),
    "sine": (lambda t: 0.5 + 0.5 * math.sin(math.pi * t / 2), -1, 1, 0.01),
    "steps": (lambda t: min(4, int(t * 60 + 1e-6) // 48) / 4, 0, 10, 0.02)}[track]
rows = []
for line in open(take):
    w = line.split()
    if len(w) == 2 and w[0][0] in "0123456789":
        rows.append(float(w[0]))
assert len(rows) == 240, "%d samples for 240 messages" % len(rows)
values = [float(v) for v in open(track + ".eval")]
worst = 0
for r in range(first, last + 1):
    k = max([i for i, row in enumerate(rows) if row <= r], default=-1)
    if k < 0:
        t = 0
    elif k + 1 < len(rows) and rows[k + 1] - rows[k] <= 1:
        if track == "steps" and curve(k / 60) != curve((k + 1) / 60):
            continue  # the step came between two messages: no row can tell when
        t = (k + (r - rows[k]) / (rows[k + 1] - rows[k])) / 60
    else:
        t = k / 60
    worst = max(worst, abs(values[r - first] - (lo + (hi - lo) * curve(t))))
keys = [l.split() for l in open(track + ".keys")]
inside = [k for k in keys if first <= int(k[0]) <= last]
print("%s: rows %d..%d, %d keys for 240 messages (%.1f keys a second of performance), largest deviation from the sent curve %.6f, tolerance %g"
      % (track, first, last, len(inside), len(inside) / 4, worst, tolerance))
# Between two messages the curve bends a little from the straight line the take draws.
assert worst <= tolerance + 0.001, "deviation %g above %g" % (worst, tolerance)
assert len(inside) * 5 <= 240, "too many keys"
EOF
done
# (Read whole first: under pipefail an early grep -q could fail the dump with SIGPIPE.)
"$tool" track dump saved/_ramp.track > ramp.all
grep -qx '0 5 0' ramp.all || fail "the key before the take went: $(head -3 ramp.all)"
grep -qx '4000 9 0' ramp.all || fail "the key after the take went: $(tail -3 ramp.all)"
cmp -s tracks/_ramp.track ramp-before.track || fail "undo did not bring the ramp's keys back"

# The kept take thinned again gives the keys the editor made.
take=$(ls tracks/takes/ramp.*.take | head -1)
"$tool" track thin "$take" default > thin.keys 2> thin.log || fail "track thin failed"
read -r first last < <(awk '$1 == "rows" {print $2, $3}' "$take")
awk -v f="$first" -v l="$last" '$1 >= f && $1 <= l' ramp.all > editor.keys
diff editor.keys thin.keys > /dev/null || fail "track thin made other keys than the editor: $(diff editor.keys thin.keys | head)"

# No sequencer in a container: said once, and the editor runs on.
if [ ! -e /dev/snd/seq ]; then
  printf 'quit\n' > quit
  "$editor" --port 0 --midi --script quit > midi.log 2>&1 || fail "the editor did not run on without a sequencer"
  grep -q '^zorvane-editor: no MIDI input: ' midi.log || fail "no word on the missing sequencer"
fi
echo PASS
