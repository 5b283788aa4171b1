#!/usr/bin/env bash
# Plays the sign-in sessions through the real program in a virtual display against a freshly
# started game server: registration and sign-in, the automatic sign-in on the next start, a wrong
# password, and a server that is away at start and comes back before Retry.
# Usage: run_login_scripts.sh KELVRA_MATCH KELVRA_SERVER WORK_DIR
set -u
game=$(readlink -f "$1") server=$(readlink -f "$2") work=$(readlink -m "$3")
here=$(cd "$(dirname "$0")" && pwd)
# The game's own status, not xvfb-run's (which can also report its clean-up).
display="$here/../support/in_display.sh"
if ! command -v xvfb-run >/dev/null 2>&1; then
  echo "SKIP: xvfb-run is not installed (apt-get install xvfb xauth)"
  exit 77
fi
rm -rf "$work" && mkdir -p "$work"
db="$work/kelvra.db"
port=0
server_pid=""

start_server() {
  local log="$work/server-$1.log"
  "$server" serve --listen "127.0.0.1:$port" --db "$db" --hash min --quiet >"$log" 2>&1 &
  server_pid=$!
  for _ in $(seq 1 150); do
    if grep -q "listening on" "$log" 2>/dev/null; then
      port=$(sed -n 's/.*listening on http:\/\/127\.0\.0\.1:\([0-9]*\).*/\1/p' "$log" | head -n 1)
      return 0
    fi
    kill -0 "$server_pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "FAIL: the server did not start"; cat "$log"
  return 1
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
  if (cd "$work/$name" && SDL_AUDIODRIVER=dummy timeout 180 "$display" -a -s "-screen 0 720x1280x24" -- \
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
# database) once the script has seen the connection-problem window.
stop_server
play login_server_down "$work/player-c" &
game_pid=$!
for _ in $(seq 1 600); do
  [ -f "$work/login_server_down/07-server-down.png" ] && break
  kill -0 "$game_pid" 2>/dev/null || break
  sleep 0.1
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
