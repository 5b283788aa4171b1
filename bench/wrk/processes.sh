#!/usr/bin/env bash
# Several kelvra-server processes on one durable PostgreSQL (fsync and synchronous commit on,
# a throw-away cluster) behind nginx, beside one SQLite process: 64 connections spread over
# 64 accounts that every process spends (and reads), as a tournament start would.
#   bench/wrk/processes.sh BUILD [runs] [seconds] [process counts, default "1 2 3"]
# Prints spends and row reads per second with p99 for SQLite (direct, and behind the same
# nginx), then PostgreSQL with each process count, behind nginx and with the connections split
# over the processes directly, and the deadlocks PostgreSQL counted.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../../build}"
runs="${2:-3}"
secs="${3:-10}"
counts="${4:-1 2 3}"
server="$build/server/kelvra-server"
[[ -x "$server" ]] || { echo "$server not found" >&2; exit 1; }
command -v wrk >/dev/null || { echo "wrk is not installed (apt-get install wrk)" >&2; exit 1; }
nginx=$(command -v nginx || echo /usr/sbin/nginx)
[[ -x "$nginx" ]] || { echo "nginx is not installed (apt-get install nginx)" >&2; exit 1; }
. "$here/../../tests/support/local_server.sh"

work="$(mktemp -d /tmp/kelvra-processes-XXXXXX)"
chmod 755 "$work"
pids=()
nginx_pid=""
stop_all() {
  [[ -n "$nginx_pid" ]] && { kill "$nginx_pid" 2>/dev/null; wait "$nginx_pid" 2>/dev/null || true; }
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; wait "$p" 2>/dev/null || true; done
  pids=()
  nginx_pid=""
}
trap 'stop_all; "$here/../../scripts/pg_cluster.sh" stop "$work/pg"; rm -rf "$work"' EXIT
pg="$(KELVRA_PG_DURABLE=1 KELVRA_PG_PORT=${KELVRA_PG_PORT:-54349} "$here/../../scripts/pg_cluster.sh" start "$work/pg")"

median() { sort -g | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }
to_ms() { awk '{v=$1; if (v ~ /us$/) {sub(/us$/,"",v); v/=1000} else if (v ~ /ms$/) {sub(/ms$/,"",v)} else if (v ~ /s$/) {sub(/s$/,"",v); v*=1000}; print v}'; }

# start_servers N DB: N servers on DB, their ports in ${ports[@]}.
start_servers() {
  local n=$1 db=$2
  ports=()
  for i in $(seq "$n"); do
    "$server" serve --listen 127.0.0.1:0 --db "$db" --quiet --auth-limit 0 --register-limit 0 --write-limit 0 \
      --trusted-proxy 127.0.0.1 >"$work/server$i.log" 2>&1 &
    pids+=($!)
    local port
    port=$(listening_port "$work/server$i.log" "${pids[-1]}")
    [[ -n "$port" ]] || { cat "$work/server$i.log" >&2; exit 1; }
    ports+=("$port")
  done
}

# start_nginx: nginx in front of ${ports[@]}; its address in $front.
start_nginx() {
  front=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  local upstream=""
  for p in "${ports[@]}"; do upstream+="        server 127.0.0.1:$p;"$'\n'; done
  cat >"$work/nginx.conf" <<CONF
worker_processes 4;
pid $work/nginx.pid;
error_log $work/error.log;
events { worker_connections 4096; }
http {
    access_log off;
    client_body_temp_path $work/body;
    proxy_temp_path $work/proxy;
    upstream kelvra {
$upstream        keepalive 64;
    }
    server {
        listen 127.0.0.1:$front;
        location /Game/KelvraMatch/ {
            proxy_pass http://kelvra;
            proxy_http_version 1.1;
            proxy_set_header Connection "";
            proxy_set_header X-Forwarded-For \$remote_addr;
            proxy_next_upstream error timeout;
        }
    }
}
CONF
  "$nginx" -p "$work" -c "$work/nginx.conf" -g 'daemon off;' 2>"$work/nginx.out" &
  nginx_pid=$!
  for _ in $(seq 100); do curl -s -o /dev/null "http://127.0.0.1:$front/Game/KelvraMatch/GameConfigData.json" && return; sleep 0.1; done
  echo "nginx did not start: $(cat "$work/nginx.out")" >&2
  exit 1
}

# accounts BASE DB: 64 players registered and signed in through BASE, with coins; the
# "name cookie" lines in $work/accounts.
accounts() {
  local base=$1 db=$2
  : >"$work/accounts"
  for i in $(seq 0 63); do
    local name="bench$i" jar="$work/jar$i"
    curl -s -o /dev/null --data-urlencode "field=$name,$name@example.com,benchpass1" -d action=register \
      "$base/Game/KelvraMatch/KelvraAPI.php"
    "$server" coins grant --db "$db" --username "$name" --amount 900000000 >/dev/null
    curl -s -o /dev/null -c "$jar" --data-urlencode "field=$name,benchpass1" -d action=login \
      "$base/Game/KelvraMatch/KelvraAPI.php"
    echo "$name kelvra_session=$(awk '$6=="kelvra_session"{print $7}' "$jar")" >>"$work/accounts"
  done
}

bench() {
  local label=$1 base=$2 mode=$3 rps=() p99=() refused=0
  for _ in $(seq "$runs"); do
    local txt
    txt="$(KELVRA_BENCH_ACCOUNTS="$work/accounts" KELVRA_BENCH_MODE=$mode \
      wrk -t4 -c64 -d"${secs}s" --latency -s "$here/accounts.lua" "$base")"
    rps+=("$(awk '/Requests\/sec/ {print $2}' <<<"$txt")")
    p99+=("$(awk '$1=="99%" {print $2}' <<<"$txt" | to_ms)")
    refused=$((refused + $(awk '/refused or failed/ {print $4}' <<<"$txt")))
  done
  printf "%-28s %-5s %9.0f req/s   p99 %8.2f ms   (runs: %s; refused or failed: %d)\n" "$label" "$mode" \
    "$(printf '%s\n' "${rps[@]}" | median)" "$(printf '%s\n' "${p99[@]}" | median)" "${rps[*]}" "$refused"
}

# bench_direct LABEL MODE: the 64 connections split over the processes of ${ports[@]}, each
# wrk on its own process, all at once; the sum of their rates and the largest p99.
bench_direct() {
  local label=$1 mode=$2 rps=() p99=() n=${#ports[@]}
  for _ in $(seq "$runs"); do
    local wrks=() i=0
    for p in "${ports[@]}"; do
      local c=$(( 64 / n + (i < 64 % n ? 1 : 0) ))
      KELVRA_BENCH_ACCOUNTS="$work/accounts" KELVRA_BENCH_MODE=$mode \
        wrk -t1 -c"$c" -d"${secs}s" --latency -s "$here/accounts.lua" "http://127.0.0.1:$p" >"$work/wrk$i.out" &
      wrks+=($!)
      i=$((i + 1))
    done
    wait "${wrks[@]}"
    rps+=("$(cat "$work"/wrk*.out | awk '/Requests\/sec/ {s+=$2} END {print s}')")
    p99+=("$(for f in "$work"/wrk*.out; do awk '$1=="99%" {print $2}' "$f" | to_ms; done | sort -g | tail -1)")
    rm -f "$work"/wrk*.out
  done
  printf "%-28s %-5s %9.0f req/s   p99 %8.2f ms   (runs: %s)\n" "$label" "$mode" \
    "$(printf '%s\n' "${rps[@]}" | median)" "$(printf '%s\n' "${p99[@]}" | median)" "${rps[*]}"
}

echo "machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
sqlite="$work/sqlite/bench.db"
start_servers 1 "$sqlite"
accounts "http://127.0.0.1:${ports[0]}" "$sqlite"
bench "SQLite, 1 process" "http://127.0.0.1:${ports[0]}" coin
bench "SQLite, 1 process" "http://127.0.0.1:${ports[0]}" row
start_nginx
bench "SQLite, 1 process, nginx" "http://127.0.0.1:$front" coin
bench "SQLite, 1 process, nginx" "http://127.0.0.1:$front" row
stop_all

for n in $counts; do
  psql -q "postgresql:///postgres?$pg" -c "DROP DATABASE IF EXISTS kelvra_bench" -c "CREATE DATABASE kelvra_bench" >/dev/null
  db="postgresql:///kelvra_bench?$pg"
  start_servers "$n" "$db"
  start_nginx
  accounts "http://127.0.0.1:$front" "$db"
  bench "PostgreSQL, $n process(es), nginx" "http://127.0.0.1:$front" coin
  bench "PostgreSQL, $n process(es), nginx" "http://127.0.0.1:$front" row
  bench_direct "PostgreSQL, $n process(es), direct" coin
  bench_direct "PostgreSQL, $n process(es), direct" row
  stop_all
  sleep 1
  echo "  deadlocks: $(psql -qtA "postgresql:///postgres?$pg" -c "SELECT deadlocks FROM pg_stat_database WHERE datname = 'kelvra_bench'")," \
    "in the log: $(grep -c 'deadlock detected' "$work/pg/server.log" || true)"
done
