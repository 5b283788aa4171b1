#!/usr/bin/env bash
# Starts kelvra-match in a virtual display, takes a screenshot after a few frames and checks that
# the picture is a real frame (a PNG of the expected shape, not one flat colour).
# Usage: screenshot_smoke.sh KELVRA_MATCH PNG_CHECK WORK_DIR
set -euo pipefail
game=$1 check=$2 work=$3
if ! command -v xvfb-run >/dev/null 2>&1; then
  echo "SKIP: xvfb-run is not installed (apt-get install xvfb xauth)"
  exit 77
fi
rm -rf "$work" && mkdir -p "$work/data"
shot="$work/login.png"
# No server is needed for the first frames; point at a closed port so nothing real is contacted.
# The game's own status goes through a file: xvfb-run's status can also report its own clean-up
# of the display, which is not what this test checks.
SDL_AUDIODRIVER=dummy xvfb-run -a -s "-screen 0 720x1280x24" \
  sh -c '"$@"; echo $? >"$0"' "$work/status" \
  "$game" --data-dir "$work/data" --server http://127.0.0.1:9 --screenshot "$shot" --frames 5 || true
rc=$(cat "$work/status" 2>/dev/null || echo 1)
[ "$rc" -eq 0 ] || { echo "FAIL: the game exited with status $rc"; exit 1; }
"$check" "$shot" --min-colors 8
