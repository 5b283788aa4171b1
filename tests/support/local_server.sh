# Sourced by the runners that start kelvra-server.
# listening_port LOG PID: the loopback port the server PID announces in LOG, once it has said so;
# empty when the server ended first. No clock: a server that neither starts nor ends is the
# test's time-out to catch.
listening_port() {
  local log=$1 pid=$2 found=""
  for (( ; ; )); do
    found=$(sed -n 's/.*listening on http:\/\/127\.0\.0\.1:\([0-9]*\).*/\1/p' "$log" | head -n 1)
    [ -n "$found" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  echo "$found"
}

# start_server LOG ARGS... starts "$server" serve on a free loopback port with ARGS (output to
# LOG), stops it when the runner exits, and sets server_pid, port and url; the runner fails when
# the server does not come up.
start_server() {
  local log=$1
  shift
  "$server" serve --listen 127.0.0.1:0 "$@" >"$log" 2>&1 &
  server_pid=$!
  trap 'kill "$server_pid" 2>/dev/null; wait "$server_pid" 2>/dev/null' EXIT
  port=$(listening_port "$log" "$server_pid")
  if [ -z "$port" ]; then echo "FAIL: the server did not start"; cat "$log"; exit 1; fi
  url="http://127.0.0.1:$port"
}
