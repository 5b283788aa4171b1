#!/usr/bin/env bash
# Runs a command in a virtual display (xvfb-run) and exits with the command's own status.
# xvfb-run's status can also report trouble of its own after the command has finished (5: "problem
# while cleaning up temporary directory"), so the command's status comes back through a file.
# Usage: in_display.sh [XVFB_RUN_OPTIONS...] -- COMMAND [ARGS...]
set -u
opts=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
  opts+=("$1")
  shift
done
if [ $# -lt 2 ]; then
  echo "usage: in_display.sh [xvfb-run options] -- command [args]" >&2
  exit 2
fi
shift
status_dir=$(mktemp -d)
trap 'rm -rf "$status_dir"' EXIT
xvfb-run "${opts[@]}" sh -c '"$@"; echo $? >"$0"' "$status_dir/status" "$@"
xvfb_status=$?
if [ -s "$status_dir/status" ]; then
  exit "$(cat "$status_dir/status")"
fi
# The command never ran to its end (no display, or killed): xvfb-run's status, never a pass.
echo "in_display.sh: the command left no status (xvfb-run said $xvfb_status)" >&2
[ "$xvfb_status" -ne 0 ] && exit "$xvfb_status"
exit 1
