#!/usr/bin/env bash
# in_display.sh passes on the command's own status whatever the display server answers: a
# stand-in Xvfb on PATH names a display (or ends before it does) and reports a status of its own
# when it is stopped, as a real one may when it cleans up.
set -u
here=$(cd "$(dirname "$0")" && pwd)
stub=$(mktemp -d)
trap 'rm -rf "$stub"' EXIT
cat >"$stub/Xvfb" <<'STUB'
#!/usr/bin/env bash
# Takes the real server's arguments; XVFB_STUB_FAIL ends it before it names a display,
# XVFB_STUB_STATUS is its own status when stopped.
fd=""
while [ $# -gt 0 ]; do
  case "$1" in
    -displayfd) fd=$2; shift 2 ;;
    *) shift ;;
  esac
done
[ -n "${XVFB_STUB_FAIL:-}" ] && { echo "stand-in: no display today"; exit 1; }
sleep 600 &
trap 'kill $!; exit "${XVFB_STUB_STATUS:-0}"' TERM
echo 99 >&"$fd"
exec {fd}>&-
wait
STUB
chmod +x "$stub/Xvfb"
failures=0
check() {  # expected-status stub-status fail command...
  local want=$1 xvfb=$2 fail=$3
  shift 3
  rm -f "$stub/ran"
  PATH="$stub:$PATH" XVFB_STUB_STATUS=$xvfb XVFB_STUB_FAIL=$fail \
    "$here/in_display.sh" -s "-screen 0 720x1280x24" -- "$@" 2>/dev/null
  local got=$?
  if [ "$got" -ne "$want" ]; then
    echo "FAIL: $* with the display server answering $xvfb${fail:+ (never started)}: status $got, expected $want"
    failures=$((failures + 1))
  fi
  if [ -n "$fail" ] && [ -e "$stub/ran" ]; then
    echo "FAIL: $* ran without a display"
    failures=$((failures + 1))
  fi
}
ran="touch $stub/ran"
check 0 5 "" sh -c "$ran"                       # the game passed, the server's clean-up failed
check 3 0 "" sh -c "$ran; exit 3"               # the game failed, the server said nothing
check 1 0 1 sh -c "$ran"                        # no display: never a pass, nothing run
check 0 0 "" sh -c '[ "$DISPLAY" = :99 ] && [ -s "$XAUTHORITY" ]'   # the display and its cookie
check 0 0 "" sh -c 'echo "a b" | grep -q "a b"'   # arguments arrive whole
[ "$failures" -eq 0 ] && echo "PASS: in_display.sh reports the command's own status"
exit $((failures > 0))
