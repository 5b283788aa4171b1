#!/usr/bin/env bash
# Starts kelvra-match in a virtual display, takes a screenshot after a few frames and checks that
# the picture is a real frame (a PNG of the expected shape, not one flat colour).
# Usage: screenshot_smoke.sh KELVRA_MATCH PNG_CHECK WORK_DIR
set -euo pipefail
game=$1 check=$2 work=$3
display="$(cd "$(dirname "$0")" && pwd)/../../tests/support/in_display.sh"
rm -rf "$work" && mkdir -p "$work/data"
shot="$work/login.png"
# No server is needed for the first frames; point at a closed port so nothing real is contacted.
# In a virtual display of its own, with the game's own status.
rc=0
SDL_AUDIODRIVER=dummy "$display" -s "-screen 0 720x1280x24" -- \
  "$game" --data-dir "$work/data" --server http://127.0.0.1:9 --screenshot "$shot" --frames 5 || rc=$?
[ "$rc" -eq 0 ] || { echo "FAIL: the game exited with status $rc"; exit 1; }
"$check" "$shot" --min-colors 8
