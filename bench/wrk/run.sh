#!/usr/bin/env bash
# Runs the wrk benchmarks of kelvra-server at 64 connections and prints the medians, then the
# hostile scenario: one normal client's p99 while 1,000 idle and 200 slowloris connections are
# held open, and how long SIGTERM takes with them still connected.
#   bench/wrk/run.sh [path/to/kelvra-server] [runs] [seconds]
# KELVRA_BENCH_ONLY=config,row,coin,login,c256,hostile picks scenarios; KELVRA_HOSTILE_CLIENTS names
# the kelvra_hostile_clients program (default: bench/ of the server's build folder).
# The server runs on a free loopback port over a temporary database (KELVRA_BENCH_DB names
# another one, such as a postgresql:// URL), with the request log and the sign-in and write
# limits turned off (they would refuse a benchmark at once).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
server="${1:-}"
runs="${2:-3}"
secs="${3:-10}"
if [[ -z "$server" ]]; then
  for c in "$here"/../../build*/server/kelvra-server; do
    [[ -x "$c" ]] && server="$c" && break
  done
fi
[[ -x "$server" ]] || { echo "kelvra-server not found; pass its path" >&2; exit 1; }
command -v wrk >/dev/null || { echo "wrk is not installed (apt-get install wrk)" >&2; exit 1; }

work="$(mktemp -d)"
out="$work/server.out"
db="${KELVRA_BENCH_DB:-$work/bench.db}"
"$server" serve --listen 127.0.0.1:0 --db "$db" --quiet --auth-limit 0 --write-limit 0 > "$out" 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 50); do grep -q listening "$out" && break; sleep 0.1; done
port="$(sed -nE 's/.*127\.0\.0\.1:([0-9]+) .*/\1/p' "$out" | head -1)"
base="http://127.0.0.1:$port"
echo "server: $server (pid $pid, port $port)"

export KELVRA_BENCH_USER=benchuser KELVRA_BENCH_PASS=benchpass1
curl -s -o /dev/null --data-urlencode "field=benchuser,bench@example.com,benchpass1" -d action=register \
  "$base/Game/KelvraMatch/KelvraAPI.php"
"$server" coins grant --db "$db" --username benchuser --amount 900000000 >/dev/null
jar="$work/jar"
curl -s -o /dev/null -c "$jar" --data-urlencode "field=benchuser,benchpass1" -d action=login \
  "$base/Game/KelvraMatch/KelvraAPI.php"
export KELVRA_BENCH_COOKIE="kelvra_session=$(awk '$6=="kelvra_session"{print $7}' "$jar")"

median() { sort -g | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }
to_ms() { awk '{v=$1; if (v ~ /us$/) {sub(/us$/,"",v); v/=1000} else if (v ~ /ms$/) {sub(/ms$/,"",v)} else if (v ~ /s$/) {sub(/s$/,"",v); v*=1000}; print v}'; }

bench() {
  local name="$1" script="$2" rps=() p99=()
  for _ in $(seq "$runs"); do
    local txt
    txt="$(wrk -t4 -c64 -d"${secs}s" --latency -s "$here/$script" "$base")"
    rps+=("$(awk '/Requests\/sec/ {print $2}' <<<"$txt")")
    p99+=("$(awk '$1=="99%" {print $2}' <<<"$txt" | to_ms)")
    if grep -q "Non-2xx" <<<"$txt"; then echo "  $name: non-2xx replies seen" >&2; fi
  done
  printf "%-14s %10.0f req/s   p99 %8.2f ms   (median of %d runs: %s req/s)\n" "$name" \
    "$(printf '%s\n' "${rps[@]}" | median)" "$(printf '%s\n' "${p99[@]}" | median)" "$runs" "${rps[*]}"
}

want() { [[ -z "${KELVRA_BENCH_ONLY:-}" || ",$KELVRA_BENCH_ONLY," == *",$1,"* ]]; }
want config && bench "config GET" config_get.lua
want row && bench "player row" player_row.lua
want coin && bench "UseCoin" use_coin.lua
want login && bench "login" login.lua
want c256 && python3 "$here/keepalive_clients.py" "$port" 256 "$secs"
echo "balance left: $(curl -s -m 30 -b "$KELVRA_BENCH_COOKIE" --data-urlencode "sqlCommand=SELECT * FROM playerData WHERE username = 'benchuser'" \
  "$base/Game/KelvraMatch/BasicQuery.php" | sed -n 2p) coins"

if want hostile; then
  tool="${KELVRA_HOSTILE_CLIENTS:-$(dirname "$server")/../bench/kelvra_hostile_clients}"
  [[ -x "$tool" ]] || { echo "kelvra_hostile_clients not found; set KELVRA_HOSTILE_CLIENTS" >&2; exit 1; }
  "$tool" "$port" 1000 200 2 > "$work/hostile.out" &
  hostile=$!
  sleep 3
  for pair in "config GET:config_get.lua" "player row:player_row.lua"; do
    name="${pair%%:*}"
    txt="$(wrk -t1 -c1 -d"${secs}s" --timeout 30s --latency -s "$here/${pair#*:}" "$base" 2>&1 || true)"
    n="$(awk '/requests in/ {print $1}' <<<"$txt")"
    if [[ -z "$n" || "$n" == 0 ]]; then
      printf "%-14s one client beside 1000 idle + 200 slow: no reply in %ss\n" "$name" "$secs"
    else
      printf "%-14s one client beside 1000 idle + 200 slow: p99 %8.2f ms, %s replies in %ss\n" "$name" \
        "$(awk '$1=="99%" {print $2}' <<<"$txt" | to_ms)" "$n" "$secs"
    fi
  done
  start=$(date +%s.%N)
  kill -TERM "$pid"
  for _ in $(seq 600); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$pid" 2>/dev/null; then
    echo "SIGTERM with 1000 idle + 200 slow connected: still running after 60 s"
    kill -KILL "$pid"
  else
    awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN {printf "SIGTERM with 1000 idle + 200 slow connected: ended in %.2f s\n", b - a}'
  fi
  kill "$hostile" 2>/dev/null; wait "$hostile" 2>/dev/null || true
fi
