#!/usr/bin/env bash
# The server's memory after 10 k answered spends and after many more (each with its own
# Idempotency-Key), and the time a restart over all those keys takes to answer.
#   bench/wrk/memory.sh [path/to/kelvra-server] [seconds of spending after the first 10 k] [--db URL]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
server="${1:-$here/../../build/server/kelvra-server}"
secs="${2:-120}"
work="$(mktemp -d)"
db="${3:-$work/bench.db}"
out="$work/server.out"
start_server() {
  "$server" serve --listen 127.0.0.1:"${1:-0}" --db "$db" --quiet --auth-limit 0 --write-limit 0 > "$out" 2>&1 &
  pid=$!
}
start_server
trap 'kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 50); do grep -q listening "$out" && break; sleep 0.1; done
port="$(sed -nE 's/.*127\.0\.0\.1:([0-9]+) .*/\1/p' "$out" | head -1)"
base="http://127.0.0.1:$port"
api="$base/Game/KelvraMatch"
curl -s -o /dev/null --data-urlencode "field=benchuser,bench@example.com,benchpass1" -d action=register "$api/KelvraAPI.php"
"$server" coins grant --db "$db" --username benchuser --amount 1000000000 >/dev/null
jar="$work/jar"
curl -s -o /dev/null -c "$jar" --data-urlencode "field=benchuser,benchpass1" -d action=login "$api/KelvraAPI.php"
export KELVRA_BENCH_USER=benchuser KELVRA_BENCH_COOKIE="kelvra_session=$(awk '$6=="kelvra_session"{print $7}' "$jar")"
spent() {
  local left
  left="$(curl -s -b "$KELVRA_BENCH_COOKIE" --data-urlencode "sqlCommand=SELECT * FROM playerData WHERE username = 'benchuser'" \
    "$api/BasicQuery.php" | sed -n 2p)"
  echo $((1000000000 - left))
}
rss() { awk '/VmRSS/ {print $2}' "/proc/$pid/status"; }

while [ "$(spent)" -lt 10000 ]; do wrk -t4 -c64 -d1s -s "$here/use_coin.lua" "$base" >/dev/null; done
n1="$(spent)"; r1="$(rss)"
echo "after $n1 spends: RSS $((r1 / 1024)) MiB"
# In steps of a minute at most, so the curve shows.
left=$secs
while [ "$left" -gt 0 ]; do
  step=$(( left < 60 ? left : 60 )); left=$(( left - step ))
  wrk -t4 -c64 -d"${step}s" -s "$here/use_coin.lua" "$base" | awk '/Requests\/sec/ {printf "  spending at %s req/s", $2}'
  echo ", after $(spent) spends: RSS $(( $(rss) / 1024 )) MiB"
done
n2="$(spent)"; r2="$(rss)"
echo "after $n2 spends: RSS $((r2 / 1024)) MiB ($(( (r2 - r1) )) KiB more, $(awk -v a="$r1" -v b="$r2" -v n="$((n2 - n1))" 'BEGIN {printf "%.2f", (b - a) * 1024 / n}') bytes per spend)"
[ -f "$db" ] && echo "database: $(du -h "$db" | cut -f1)"

kill "$pid"; wait "$pid" 2>/dev/null || true
t0=$(date +%s.%N)
start_server "$port"
until curl -s -o /dev/null "$api/GameConfigData.json"; do sleep 0.01; done
t1=$(date +%s.%N)
echo "restart over $n2 keys: first reply after $(awk -v a="$t0" -v b="$t1" 'BEGIN {printf "%.3f", b - a}') s"
