#!/usr/bin/env bash
# CPU use of an idle level: campaign level 1 in a virtual display, nothing touched, with only the
# hint's pulse (and the first level's tutorial hand) moving. Prints the share of one core the
# program used over SECONDS (default 20) after the level has settled, and how many frames it drew
# (KELVRA_FRAME_STATS). A SCRIPT is played first (e.g. a chain that earns a striped piece); the
# measurement starts once it has had 12 s, and the window stays open after it.
# Usage: bench/idle_cpu.sh KELVRA_MATCH [SECONDS] [SCRIPT]
set -euo pipefail
game=$(readlink -f "$1") seconds=${2:-20} script=${3:+$(readlink -f "$3")}
settle=$([ -n "$script" ] && echo 12 || echo 8)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A running script keeps the loop awake by itself: only one that has ended is measured.
(cd "$work" && KELVRA_FRAME_STATS=1 SDL_AUDIODRIVER=dummy xvfb-run -a -s "-screen 0 720x1280x24" \
   timeout -s TERM "$((seconds + settle + 4))" "$game" --level 1 --seed 3 --data-dir "$work/data" \
   --server http://127.0.0.1:9 ${script:+--script "$script"} >"$work/log" 2>&1) &
runner=$!
pid=""
for _ in $(seq 1 100); do
  pid=$(pgrep -n -f "^$game --level 1 --seed 3 --data-dir $work/data" || true)
  [ -n "$pid" ] && break
  sleep 0.1
done
[ -n "$pid" ] || { echo "the game did not start"; exit 1; }
ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
sleep "$settle"   # the level comes in (the script plays), the first hint appears
t0=$(ticks)
sleep "$seconds"
t1=$(ticks)
wait "$runner" || true
hz=$(getconf CLK_TCK)
awk -v a="$t0" -v b="$t1" -v hz="$hz" -v s="$seconds" 'BEGIN { printf "idle level: %.1f %% of one core over %d s\n", (b - a) * 100 / hz / s, s }'
grep "frames:" "$work/log" | tail -n 3
