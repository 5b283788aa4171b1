#!/usr/bin/env bash
# Runs a command in a virtual display of its own (Xvfb) and exits with the command's own status.
# Xvfb picks a free display number itself (-displayfd) and names it once it accepts connections,
# so runs side by side never race for a number and nothing waits on the clock. Only programs
# given the display's cookie (XAUTHORITY) may connect. Without Xvfb or xauth this fails.
# Usage: in_display.sh [-s "XVFB ARGUMENTS"] -- COMMAND [ARGS...]
#   (xvfb-run's -a and -n N are taken and ignored: the number is Xvfb's own choice)
set -u
server_args=(-screen 0 1280x1024x24)
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
  case "$1" in
    -a) shift ;;
    -n) shift 2 ;;
    -s) read -r -a server_args <<<"$2"; shift 2 ;;
    *) echo "in_display.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
if [ $# -lt 2 ]; then
  echo "usage: in_display.sh [-s \"Xvfb arguments\"] -- command [args]" >&2
  exit 2
fi
shift
for tool in Xvfb xauth; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "in_display.sh: $tool is not installed (apt-get install xvfb xauth; scripts/setup.sh installs them)" >&2
    exit 1
  fi
done
dir=$(mktemp -d)
xvfb_pid=""
cleanup() {
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
  fi
  rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 143' TERM INT HUP

# The server takes every cookie in its file whatever display it names; the client's entry names
# the display once it is known.
: >"$dir/auth"
cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
xauth -q -f "$dir/auth" add :0 . "$cookie" || exit 1
mkfifo "$dir/ready"
Xvfb -displayfd 3 -auth "$dir/auth" -nolisten tcp "${server_args[@]}" 3>"$dir/ready" >"$dir/xvfb.log" 2>&1 &
xvfb_pid=$!
# One line with the number once the server listens; end of file if it ended first.
if ! read -r number <"$dir/ready" || [ -z "$number" ]; then
  echo "in_display.sh: Xvfb did not start:" >&2
  cat "$dir/xvfb.log" >&2
  exit 1
fi
xauth -q -f "$dir/auth" add ":$number" . "$cookie" || exit 1
DISPLAY=":$number" XAUTHORITY="$dir/auth" "$@"
exit $?
