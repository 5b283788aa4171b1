#!/bin/sh
# Replays a game of the play bot through the real program: the bot plays a level with a seed and
# prints its chains; the same chains, drawn through a script in kelvra-match with the same seed
# (at the program's own frame rate and clock), must end with the same score and stars.
# Usage: replay_bot_game.sh KELVRA_BOT KELVRA_MATCH WORK_DIR LEVEL SEED
set -eu
bot=$1 match=$2 work=$3 level=$4 seed=$5
rm -rf "$work"
mkdir -p "$work"
"$bot" --campaign "$level" --seeds 1 --first-seed "$seed" --jobs 1 --verbose 2> "$work/bot.log" > /dev/null
result=$(grep -- '-> campaign level' "$work/bot.log" | sed -n 's/.*: \([a-z]*\), stars \([0-9]*\), moves [0-9]*, score \([0-9]*\),.*/\1 \3 \2/p')
[ -n "$result" ] || { echo "no result in the bot's trace"; cat "$work/bot.log"; exit 1; }
set -- $result
ending=$1 score=$2 stars=$3
{
  echo "wait 1"
  sed -n 's/.*move [0-9]*:.*\[\(.*\)\]$/chain \1/p' "$work/bot.log"
  echo "expect-level-end $score $stars"
  echo "quit"
} > "$work/replay.txt"
echo "bot: $ending with score $score and $stars stars in $(grep -c '^chain' "$work/replay.txt") chains"
SDL_AUDIODRIVER=dummy "$match" --headless --level "$level" --seed "$seed" --data-dir "$work/data" \
  --script "$work/replay.txt" > "$work/match.log" 2>&1 || { cat "$work/replay.txt" "$work/match.log"; exit 1; }
echo "replay: the same score and stars"
