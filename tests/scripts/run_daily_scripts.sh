#!/usr/bin/env bash
# Today's daily challenge against a freshly started server: one player's play bot plays it through
# the wire on the board the server deals (the attempt's seed) and its result goes through the
# server's replay; then another player plays it in the game's window, in a virtual display, from
# the main menu's card, and finds their score on the day's leaderboard beside the bot's. A second
# start of the day is refused. Screenshots stay in WORK_DIR/daily_challenge/ and are copied to
# GALLERY_DIR.
# Usage: run_daily_scripts.sh KELVRA_MATCH KELVRA_SERVER KELVRA_BOT SOURCE_DIR WORK_DIR [GALLERY_DIR]
set -u
game=$(readlink -f "$1") server=$(readlink -f "$2") bot=$(readlink -f "$3") source=$(readlink -f "$4")
work=$(readlink -m "$5") gallery=$(readlink -m "${6:-$5/gallery}")
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../support/local_server.sh"
display="$here/../support/in_display.sh"
if ! command -v xvfb-run >/dev/null 2>&1 || ! command -v curl >/dev/null 2>&1; then
  echo "SKIP: xvfb-run or curl is not installed"
  exit 77
fi
rm -rf "$work" && mkdir -p "$work"
db="$work/kelvra.db"
admin() { "$server" "$@" --db "$db"; }
fail() { echo "FAIL: $*"; exit 1; }

for who in richard marta; do
  printf 'marigold7\n' | admin user add --username $who --email $who@gmail.com >/dev/null 2>&1 || fail "user add $who"
done
# Today's level for this server is the first one, set as an operator sets a day to come: the
# window session's chains must be able to win it whatever day the test runs on.
command -v sqlite3 >/dev/null 2>&1 || fail "sqlite3 is not installed (scripts/setup.sh installs it)"
sqlite3 "$db" "INSERT INTO daily_challenges(day, level, seed, set_by, set_at)
  VALUES ('$(date -u +%F)', 1, 7340211, 'test', $(date +%s))" || fail "the day's challenge could not be set"
log="$work/server.log"
"$server" serve --listen 127.0.0.1:0 --db "$db" --config "$source/assets/GameConfigData.json" --hash min --test-seeds 1 \
  --quiet >"$log" 2>&1 &
server_pid=$!
trap 'kill $server_pid 2>/dev/null; wait $server_pid 2>/dev/null' EXIT
port=$(listening_port "$log" "$server_pid")
[ -n "$port" ] || { cat "$log"; fail "the server did not start"; }
base="http://127.0.0.1:$port/Game/KelvraMatch"
jar="$work/cookies.txt"
post() { curl -s -b "$jar" -c "$jar" "$base/$1" "${@:2}"; }

reply=$(post KelvraAPI.php --data-urlencode "field=marta,marigold7" --data-urlencode action=login)
[ "${reply%%|*}" = true ] || fail "sign-in: $reply"
reply=$(post Campaign.php --data-urlencode data= --data-urlencode action=GetDailyChallenge)
IFS='|' read -r ok day rest <<<"$reply"
[ "$ok" = true ] || fail "GetDailyChallenge: $reply"
level=${rest%%,*}
[ "$level" = 1 ] || fail "today's level is $level, not the one set"
digest=$(sha256sum "$source/assets/Levels/$level.txt" | cut -d' ' -f1)
echo "today ($day): level $level"

# Tries until the bot wins on the day's board; every try is an attempt of its own (the day's seed).
score="" tries=0
for first in 1 11 21 31; do
  reply=$(post Campaign.php --data-urlencode "data=marta,$day,$digest" --data-urlencode action=StartDailyChallenge)
  IFS='|' read -r ok attempt seed <<<"$reply"
  [ "$ok" = true ] || fail "StartDailyChallenge: $reply"
  started=$(date +%s)
  seeds=()
  for _ in $(seq 10); do seeds+=(--board-seed "$seed"); done
  "$bot" --campaign "$level" --seeds 10 --first-seed "$first" --jobs 2 --verbose "${seeds[@]}" --log-out "$work/runs.txt" \
    >"$work/bot.txt" 2>&1 || fail "the bot: $(tail -3 "$work/bot.txt")"
  tries=$((tries + 10))
  # LEVEL BOARD-SEED SCORE STARS LOG: the first win.
  win_run=$(awk '$4 > 0 { print NR; exit }' "$work/runs.txt")
  [ -n "$win_run" ] || continue
  read -r _ board score stars playlog <<<"$(sed -n "${win_run}p" "$work/runs.txt")"
  [ "$board" = "$seed" ] || fail "the bot's board seed $board is not the attempt's $seed"
  # The server takes no result faster than its game clock ran: wait out the level's time, to the
  # end of its finale (the bot's game time of that run).
  game_s=$(sed -n "s/.*level $level, seed $((first + win_run - 1)): win, .* \([0-9.]*\) s of game time.*/\1/p" "$work/bot.txt" | head -1)
  [ -n "$game_s" ] || fail "no game time for the bot's win in $work/bot.txt"
  wait_s=$(( ${game_s%.*} + 2 - ($(date +%s) - started) ))
  [ "$wait_s" -gt 0 ] && sleep "$wait_s"
  printf '%s' "$playlog" >"$work/log.txt"
  reply=$(post Campaign.php -F "data=marta,$day,$attempt,$score" -F action=SaveDailyChallenge -F "log=<$work/log.txt")
  [ "$reply" = "true|Score saved" ] || fail "SaveDailyChallenge ($score, $stars stars): $reply"
  break
done
[ -n "$score" ] || fail "the bot won none of $tries tries of level $level"
echo "PASS: the bot's win ($score) was taken after the server's replay"
reply=$(post Campaign.php --data-urlencode "data=today,1" --data-urlencode action=GetDailyLeaderboard)
case "$reply" in "true|marta#$score#"*) echo "PASS: on the leaderboard: ${reply%%$'\n'*}" ;; *) fail "leaderboard: $reply" ;; esac

# The window session, with the day's figures written into its script.
name=daily_challenge
mkdir -p "$work/$name" "$work/data"
sed -e "s/@BOT_ROW@/marta $score/" "$here/$name.txt" >"$work/$name.txt"
if (cd "$work/$name" && SDL_AUDIODRIVER=dummy timeout 240 "$display" -a -s "-screen 0 720x1280x24" -- \
      "$game" --server "http://127.0.0.1:$port" --data-dir "$work/data" --seed 1 --script "$work/$name.txt") \
      >"$work/$name.log" 2>&1; then
  echo "PASS: $name"
else
  tail -n 20 "$work/$name.log"
  fail "$name (log: $work/$name.log)"
fi

# The window's win is on the day's leaderboard as the server took it, and the day is played.
reply=$(post Campaign.php --data-urlencode "data=today,1" --data-urlencode action=GetDailyLeaderboard)
grep -q "richard#[0-9]*#" <<<"$reply" || fail "the window's score is not on the leaderboard: $reply"
reply=$(post KelvraAPI.php --data-urlencode "field=richard,marigold7" --data-urlencode action=login)
[ "${reply%%|*}" = true ] || fail "sign-in of richard: $reply"
reply=$(post Campaign.php --data-urlencode "data=richard,$day,$digest" --data-urlencode action=StartDailyChallenge)
[ "$reply" = "false|You have played today's challenge" ] || fail "a second start of the day: $reply"
echo "PASS: the window's score is on the leaderboard, and a second start is refused"
mkdir -p "$gallery"
cp "$work/$name"/*.png "$gallery/"
