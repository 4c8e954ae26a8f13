# Sourced by the editor's end-to-end scripts: a scratch folder that goes with the run (and the
# editor and client started in it), and waiting on their logs.
work=$(mktemp -d)
editor_pid=
client_pid=
trap 'kill $editor_pid $client_pid 2>/dev/null; rm -rf "$work"' EXIT
cd "$work" || exit 1
# Says why, with every log of the run, and fails it.
fail() {
  echo "FAIL: $*"
  for log in *.log; do echo "--- $log"; cat "$log"; done
  exit 1
}
# Waits until the file has a line matching the pattern, as long as the process lives.
wait_for() {
  until grep -q -- "$3" "$2" 2>/dev/null; do
    kill -0 "$1" 2>/dev/null || grep -q -- "$3" "$2" || fail "'$3' never came in $2"
    sleep 0.05
  done
}
