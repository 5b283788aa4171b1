#!/usr/bin/env bash
# in_display.sh passes on the command's own status whatever xvfb-run answers: a stand-in xvfb-run
# on PATH runs the command (or not) and then reports a status of its own, as the real one did once
# with 5 ("problem while cleaning up temporary directory").
set -u
here=$(cd "$(dirname "$0")" && pwd)
stub=$(mktemp -d)
trap 'rm -rf "$stub"' EXIT
cat >"$stub/xvfb-run" <<'STUB'
#!/usr/bin/env bash
# Options as the real one takes them, then the command; XVFB_STUB_STATUS is its own answer.
while [ $# -gt 0 ]; do
  case "$1" in
    -a) shift ;;
    -n|-s) shift 2 ;;
    *) break ;;
  esac
done
[ -n "${XVFB_STUB_SKIP:-}" ] || "$@"
exit "${XVFB_STUB_STATUS:-0}"
STUB
chmod +x "$stub/xvfb-run"
failures=0
check() {  # expected-status stub-status skip command...
  local want=$1 xvfb=$2 skip=$3
  shift 3
  PATH="$stub:$PATH" XVFB_STUB_STATUS=$xvfb XVFB_STUB_SKIP=$skip \
    "$here/in_display.sh" -a -n 99 -s "-screen 0 720x1280x24" -- "$@" 2>/dev/null
  local got=$?
  if [ "$got" -ne "$want" ]; then
    echo "FAIL: $* with xvfb-run answering $xvfb${skip:+ (command not run)}: status $got, expected $want"
    failures=$((failures + 1))
  fi
}
check 0 5 "" true                       # the game passed, xvfb-run's clean-up failed
check 3 0 "" sh -c 'exit 3'             # the game failed, xvfb-run said nothing
check 1 0 1 true                        # the command never ran: never a pass
check 4 4 1 true                        # ... and xvfb-run's own failure comes through
check 0 0 "" sh -c 'echo "a b" | grep -q "a b"'   # arguments arrive whole
[ "$failures" -eq 0 ] && echo "PASS: in_display.sh reports the command's own status"
exit $((failures > 0))
