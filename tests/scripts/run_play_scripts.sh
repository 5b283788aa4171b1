#!/usr/bin/env bash
# Plays campaign sessions through the real program in a virtual display against a freshly started
# game server, and checks what the server kept: a new player's first level with the tutorial and
# the stars on the map, the campaign row and leaderboard, a paid continue, no lives, the sound and
# music switches across a restart, and a time level's clock. Screenshots stay in WORK_DIR/NAME/.
# Usage: run_play_scripts.sh KELVRA_MATCH KELVRA_SERVER WORK_DIR
set -u
game=$(readlink -f "$1") server=$(readlink -f "$2") work=$(readlink -m "$3")
here=$(cd "$(dirname "$0")" && pwd)
# A virtual display of the session's own; the game's status comes back (not the server's).
display="$here/../support/in_display.sh"
. "$here/../support/local_server.sh"
for tool in sqlite3 curl; do
  command -v "$tool" >/dev/null 2>&1 || { echo "FAIL: $tool is not installed (scripts/setup.sh installs it)"; exit 1; }
done
rm -rf "$work" && mkdir -p "$work"
db="$work/kelvra.db"
log="$work/server.log"
start_server "$log" --db "$db" --hash min --test-seeds 1

failures=0
passed=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# play NAME [ARGS...]: runs NAME.txt with the player's data folder; screenshots in WORK_DIR/NAME/.
play() {
  local name=$1
  shift
  mkdir -p "$work/$name"
  if (cd "$work/$name" && SDL_AUDIODRIVER=dummy "$display" -s "-screen 0 720x1280x24" -- \
        "$game" --server "$url" --data-dir "$work/player" --seed 5 --script "$here/$name.txt" "$@") \
        >"$work/$name.log" 2>&1; then
    echo "PASS: $name"
    passed=$((passed + 1))
  else
    fail "$name (log: $work/$name.log)"
    tail -n 20 "$work/$name.log"
    echo "--- the server's last requests:"
    tail -n 12 "$log"
  fi
}

sql() { sqlite3 "$db" "$1"; }

play play_first_level
# The won level is on the server: the player's progress, the campaign level and the leaderboard.
progress=$(sql "SELECT progress FROM playerData WHERE username = 'mapplayer'")
level=$(sql "SELECT campaign_level FROM playerData WHERE username = 'mapplayer'")
board=$(curl -s -d 'data=1&action=GetCampaignLeaderboard' "$url/Game/KelvraMatch/Campaign.php")
case "$progress" in 1:[123]*) ;; *) fail "player row progress is \"$progress\"" ;; esac
[ "$level" = "1" ] || fail "campaign level on the server is \"$level\""
case "$board" in *mapplayer#1#*) ;; *) fail "campaign leaderboard is \"$board\"" ;; esac

"$server" coins grant --username mapplayer --amount 100 --db "$db" >/dev/null
play play_continue
coins=$(sql "SELECT coin FROM playerData WHERE username = 'mapplayer'")
[ "$coins" = "88" ] || fail "balance after the continue is \"$coins\" (100 - 12 expected)"
[ "$(sql "SELECT count(*) FROM ledger WHERE description = 'RestartAfterFailed' AND change = -12")" = "1" ] ||
  fail "no RestartAfterFailed spend in the ledger"

# No lives, the last one spent just now (the next one is 30 minutes away).
now=$(date '+%d/%m/%Y %H:%M:%S')
sql "UPDATE playerData SET lifes = 0, lastChangedLife = '$now' WHERE username = 'mapplayer'"
play play_no_lives
[ "$(sql "SELECT lifes FROM playerData WHERE username = 'mapplayer'")" = "0" ] || fail "a life was spent or made"

play play_settings_off
play play_settings_restart
play play_time_level --level 9

echo "$passed passed, $failures failed"
[ "$failures" -eq 0 ]
