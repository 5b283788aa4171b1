#!/usr/bin/env bash
# Plays the sign-in sessions through the real program in a virtual display against a freshly
# started game server: registration and sign-in, the automatic sign-in on the next start, a wrong
# password, and a server that is away at start and comes back before Retry.
# Usage: run_login_scripts.sh KELVRA_MATCH KELVRA_SERVER WORK_DIR
set -u
game=$(readlink -f "$1") server=$(readlink -f "$2") work=$(readlink -m "$3")
here=$(cd "$(dirname "$0")" && pwd)
# A virtual display of the session's own; the game's status comes back (not the server's).
display="$here/../support/in_display.sh"
rm -rf "$work" && mkdir -p "$work"
db="$work/kelvra.db"
. "$here/../support/local_server.sh"
port=0
server_pid=""

start_server() {
  local log="$work/server-$1.log"
  "$server" serve --listen "127.0.0.1:$port" --db "$db" --hash min --quiet >"$log" 2>&1 &
  server_pid=$!
  local found
  found=$(listening_port "$log" "$server_pid")
  if [ -z "$found" ]; then
    echo "FAIL: the server did not start"; cat "$log"
    return 1
  fi
  port=$found
}

stop_server() {
  if [ -n "$server_pid" ]; then
    kill "$server_pid" 2>/dev/null
    wait "$server_pid" 2>/dev/null
    server_pid=""
  fi
}
trap stop_server EXIT

failures=0
passed=0
# play NAME DATA_DIR: runs tests/scripts/NAME.txt; screenshots land in WORK_DIR/NAME/.
play() {
  local name=$1 data=$2
  mkdir -p "$work/$name" "$data"
  if (cd "$work/$name" && SDL_AUDIODRIVER=dummy "$display" -s "-screen 0 720x1280x24" -- \
        "$game" --server "http://127.0.0.1:$port" --data-dir "$data" --script "$here/$name.txt") \
        >"$work/$name.log" 2>&1; then
    echo "PASS: $name"
    passed=$((passed + 1))
  else
    echo "FAIL: $name (log: $work/$name.log)"
    tail -n 20 "$work/$name.log"
    failures=$((failures + 1))
    return 1
  fi
}

start_server first || exit 1
play login_register "$work/player-a"
play login_auto "$work/player-a"
play login_wrong_password "$work/player-b"

# The server goes away; the game starts without it; the server comes back (same port and
# database) once the script has seen the connection-problem window (or the session ended).
stop_server
play login_server_down "$work/player-c" &
game_pid=$!
while [ ! -f "$work/login_server_down/07-server-down.png" ] && kill -0 "$game_pid" 2>/dev/null; do
  sleep 0.05
done
start_server second || exit 1
# play ran in a background shell: its verdict comes back through the exit status.
if wait "$game_pid"; then
  passed=$((passed + 1))
else
  failures=$((failures + 1))
fi

echo "$passed passed, $failures failed"
[ "$failures" -eq 0 ]
