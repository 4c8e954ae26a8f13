#!/usr/bin/env bash
# zorvane-editor's screen in a pseudo-terminal, typed at like an author would, with the headless
# client as the demo: the base folder's track is shown before the demo connects; then pause,
# Home, Down, a value and Enter, save, quit. The client must see the
# pause, the seek, the key and the save, and the file must hold the key.
# Then, in tmux, whose screen can be read back: a search lands on its track, "g 38" on row 1184,
# the status line names the scene at the cursor, "?" shows the keys, a click moves the cursor,
# "1e5" is refused, a mark set on the screen reaches the marks file when saved, and a control
# learned with L is listed with M and saved.
#   editor_screen.sh ZORVANE_EDITOR ZORVANE_TOOL
set -uo pipefail
editor=$1
tool=$2
work=$(mktemp -d)
screen_pid=
client_pid=
sock=zorvane-editor-test-$$
trap 'exec 4>&- 2>/dev/null; kill $screen_pid $client_pid 2>/dev/null; tmux -L $sock kill-server 2>/dev/null; rm -rf "$work"' EXIT
cd "$work"
fail() {
  echo "FAIL: $*"
  cat client.log
  exit 1
}
mkdir tracks
printf '0 1.5 1\n' | "$tool" track make tracks/_alpha.track

mkfifo keys
# Any free port; the status line names it.
TERM=xterm script -qec "'$editor' --port 0 --base tracks" /dev/null < keys > screen.out 2>&1 &
screen_pid=$!
exec 4> keys
until port=$(grep -ao 'waiting for the demo on port [0-9]*' screen.out | head -1 | grep -o '[0-9]*$'); do
  kill -0 $screen_pid 2>/dev/null || fail "the screen ended early"
  sleep 0.05
done
# The base folder's tracks are there to browse before any demo connects.
grep -aq 'alpha' screen.out || fail "the track of the base folder is not on the screen before the demo"
"$tool" sync client --port "$port" --base client alpha > client.log 2>&1 &
client_pid=$!
# The key of the file arrives once the editor has the track: now the keys can act on it.
until grep -qx 'key 0 0 1.5 1' client.log 2>/dev/null; do
  kill -0 $client_pid 2>/dev/null || fail "the client ended early"
  sleep 0.05
done
# Home, then Down: row 1 wherever the demo was paused.
printf ' \033OH\033OB2.5\rw' >&4
until grep -qx 'save 0' client.log; do
  kill -0 $client_pid 2>/dev/null || fail "the client ended early"
  sleep 0.05
done
printf 'q' >&4
wait $screen_pid || fail "the screen ended with $?"
screen_pid=
exec 4>&-
kill -INT $client_pid
wait $client_pid
client_pid=
for line in 'pause 1' 'seek 1' 'key 0 1 2.5 1' 'save 0'; do
  grep -qx "$line" client.log || fail "the client lacks '$line'"
done
printf '0 1.5 1\n1 2.5 1\n' | "$tool" track make expected.track
cmp tracks/_alpha.track expected.track || fail "the saved track differs"
grep -q 'demo connected' screen.out || fail "the status line never showed the demo"

command -v tmux >/dev/null || fail "tmux is missing: scripts/install-deps installs it"
tm() { tmux -L "$sock" "$@"; }
mkdir show
for name in ppRadblurCntrX ppRadblurCntrY ppRadblurStrength rcFOV rcRotY; do
  printf '0 1 0\n' | "$tool" track make "show/_$name.track"
done
printf '0 7 0\n' | "$tool" track make show/_ActiveScene1st.track
# A UDP port nobody holds, for the controls.
osc_port=$(python3 -c 'import socket; s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
tm new-session -d -x 160 -y 40 "env TERM=screen '$editor' --port 0 --base show --osc-port $osc_port"
# Waits until the screen shows the text (a fixed string).
seen() {
  until tm capture-pane -p | grep -qF -- "$1"; do
    tm has-session 2>/dev/null || fail "the screen in tmux ended"
    sleep 0.05
  done
}
seen 'waiting for the demo'
# Neighbours that share the first 12 letters still read apart.
header=$(tm capture-pane -p | sed -n 2p)
[[ $header == *CntrX* && $header == *CntrY* ]] || fail "the headers do not tell CntrX from CntrY: $header"
seen 'ReflectionCubes'
tm send-keys / c N t R y Enter
seen 'ppRadblurCntrY = 1 hold'
tm send-keys g 3 8 Enter
seen 'row 1184 '
seen 'bar 38 beat 1'
tm send-keys 1 e 5 Enter
seen "'1e5' is not a plain decimal number"
tm send-keys '?'
seen 'keys (any key closes)'
tm send-keys Escape
while tm capture-pane -p | grep -qF 'keys (any key closes)'; do sleep 0.05; done
# A click on the fifth column (rcFOV, the tracks in name order), three lines under the cursor's.
chr() { printf "\\$(printf %03o "$1")"; }
click() { tm send-keys -l "$(printf '\033[M')$(chr "$1")$(chr $((33 + $2)))$(chr $((33 + $3)))"; }
cursor_line=$(tm capture-pane -p | grep -n '^ *1184|' | cut -d: -f1)
click 32 $((17 + 4 * 13 + 5)) $((cursor_line - 1 + 3))
click 35 $((17 + 4 * 13 + 5)) $((cursor_line - 1 + 3))
seen 'rcFOV (no key: 1 between keys)'
seen 'row 1187 '
tm send-keys m d r o p Enter w
seen 'saved to show/'
grep -qx '1187 drop' show/marks.txt || fail "the marks file lacks the mark: $(cat show/marks.txt)"
grep -qx '512 build-up' show/marks.txt || fail "the marks file lost the sections it offered"
# L learns the next control that moves (oscsend: a real OSC client), M lists the mappings.
tm send-keys L
seen 'move a control to map it to "rcFOV"'
oscsend 127.0.0.1 "$osc_port" /knob f 0.5
seen 'mapped "rcFOV" osc /knob 0 0 1'
tm send-keys M
seen 'controls: OSC on UDP port '"$osc_port"
seen '"rcFOV"  osc /knob 0  0..1'
tm send-keys Escape w
seen 'saved to show/'
grep -qx '"rcFOV" osc /knob 0  0 1' show/mappings.txt || fail "the mappings file lacks the mapping: $(cat show/mappings.txt)"
echo "editor screen: all checks passed"
