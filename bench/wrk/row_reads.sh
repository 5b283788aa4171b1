#!/usr/bin/env bash
# The signed-in player's row read (BasicQuery SELECT) on PostgreSQL: one process of this build
# beside one of an earlier build, each on a database of its own in one throw-away cluster,
# measured in turn at 1 and at 64 connections.
#   bench/wrk/row_reads.sh BUILD EARLIER_SERVER [runs] [seconds]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:?build folder}"
earlier="${2:?an earlier kelvra-server}"
runs="${3:-4}"
secs="${4:-5}"
server="$build/server/kelvra-server"
[[ -x "$server" && -x "$earlier" ]] || { echo "$server or $earlier is no program" >&2; exit 1; }
work="$(mktemp -d /tmp/kelvra-rows-XXXXXX)"
chmod 755 "$work"
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null; wait "$p" 2>/dev/null || true; done
      "$here/../../scripts/pg_cluster.sh" stop "$work/pg"; rm -rf "$work"' EXIT
pg="$(KELVRA_PG_PORT=${KELVRA_PG_PORT:-54359} "$here/../../scripts/pg_cluster.sh" start "$work/pg")"

# start NAME SERVER: a server on database NAME with the bench account signed in; "port cookie"
# in $work/NAME.info.
start() {
  psql -q "postgresql:///postgres?$pg" -c "CREATE DATABASE $1" >/dev/null
  "$2" serve --listen 127.0.0.1:0 --db "postgresql:///$1?$pg" --quiet --auth-limit 0 --write-limit 0 \
    --hash min >"$work/$1.out" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do grep -q listening "$work/$1.out" && break; sleep 0.1; done
  local base="http://127.0.0.1:$(sed -nE 's/.*127\.0\.0\.1:([0-9]+) .*/\1/p' "$work/$1.out" | head -1)"
  curl -s -o /dev/null --data-urlencode "field=benchuser,bench@example.com,benchpass1" -d action=register \
    "$base/Game/KelvraMatch/KelvraAPI.php"
  curl -s -o /dev/null -c "$work/$1.jar" --data-urlencode "field=benchuser,benchpass1" -d action=login \
    "$base/Game/KelvraMatch/KelvraAPI.php"
  echo "$base kelvra_session=$(awk '$6=="kelvra_session"{print $7}' "$work/$1.jar")" >"$work/$1.info"
}
start this_build "$server"
start earlier "$earlier"

median() { sort -g | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }
echo "machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
for c in 1 64; do
  declare -A rates=()
  for _ in $(seq "$runs"); do
    for name in this_build earlier; do
      read -r base cookie <"$work/$name.info"
      rate="$(KELVRA_BENCH_COOKIE="$cookie" wrk -t"$((c < 4 ? c : 4))" -c"$c" -d"${secs}s" \
        -s "$here/player_row.lua" "$base" | awk '/Requests\/sec/ {print $2}')"
      rates[$name]+="$rate "
    done
  done
  for name in this_build earlier; do
    printf "%-10s %2d connection(s)  %9.0f row reads/s   (runs: %s)\n" "$name" "$c" \
      "$(tr ' ' '\n' <<<"${rates[$name]}" | grep . | median)" "${rates[$name]% }"
  done
  unset rates
done
echo "load at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
