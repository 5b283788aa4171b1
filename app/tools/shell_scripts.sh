#!/usr/bin/env bash
# Plays tests/scripts/shell_*.txt through kelvra-match, headless and in a virtual display, with no
# game server. shell_failure.txt must fail with its line number and
# status 1; every other script must pass. Without a display the program must say so and exit 2.
# Usage: shell_scripts.sh KELVRA_MATCH PNG_CHECK SCRIPTS_DIR WORK_DIR
set -u
game=$1 check=$2 scripts=$3 work=$4
rm -rf "$work" && mkdir -p "$work"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

display="$scripts/../support/in_display.sh"

for mode in headless window; do
  for script in "$scripts"/shell_*.txt; do
    name=$(basename "$script" .txt)
    dir="$work/$mode/$name"
    mkdir -p "$dir/data"
    cmd=("$game" --data-dir "$dir/data" --server http://127.0.0.1:9 --script "$script")
    if [ "$mode" = headless ]; then
      (cd "$dir" && SDL_AUDIODRIVER=dummy "${cmd[@]}" --headless) >"$dir/log" 2>&1
    else
      # A virtual display of its own; the game's own status comes back.
      (cd "$dir" && SDL_AUDIODRIVER=dummy "$display" -s "-screen 0 720x1280x24" -- "${cmd[@]}") >"$dir/log" 2>&1
    fi
    rc=$?
    if [ "$name" = shell_failure ]; then
      if [ $rc -ne 1 ] || ! grep -q "shell_failure.txt:3: expect-shown \*\*/NoSuchNodeAnywhere: no node matches" "$dir/log"; then
        fail "$mode/$name: expected status 1 naming line 3, got $rc"; tail -5 "$dir/log"
      else
        echo "PASS: $mode/$name (fails as it should)"
      fi
      continue
    fi
    if [ $rc -ne 0 ]; then
      fail "$mode/$name: status $rc"; tail -10 "$dir/log"; continue
    fi
    for png in "$dir"/*.png; do
      [ -e "$png" ] || continue
      "$check" "$png" --min-colors 8 >/dev/null || fail "$mode/$name: $(basename "$png") is blank"
    done
    echo "PASS: $mode/$name"
  done
done

# No display at all (and no --headless): one clear line, status 2.
out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "$game" --data-dir "$work/nodisplay" 2>&1)
rc=$?
if [ $rc -ne 2 ] || [ "$out" != "kelvra-match: no display found (set DISPLAY or use --headless)" ]; then
  fail "no display: status $rc, said: $out"
else
  echo "PASS: no display"
fi
[ $failures -eq 0 ]
