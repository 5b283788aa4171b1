#!/usr/bin/env bash
# Sign-in at 64 connections beside bare libsodium loops of the same Argon2id setting,
# alternating: one process with as many threads, and the machine's best, as many processes of
# one thread each (one process's threads wait for each other's page faults and unmaps of
# libsodium's memory); the ratio of the medians to the best. KELVRA_BENCH_BEFORE=SERVER names
# an earlier kelvra-server, signed in to in the same runs beside this build's.
#   bench/wrk/signin.sh [build folder] [runs] [seconds] [MIB:PASSES] [threads]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../../build}"
runs="${2:-3}"
secs="${3:-8}"
setting="${4:-7:5}"
threads="${5:-$(nproc)}"
server="$build/server/kelvra-server"
before="${KELVRA_BENCH_BEFORE:-}"
loop="$build/bench/server_argon2_bench"
[[ -x "$server" && -x "$loop" ]] || { echo "build kelvra-server and server_argon2_bench first" >&2; exit 1; }
[[ -z "$before" || -x "$before" ]] || { echo "$before is no program" >&2; exit 1; }
name="${setting%%:*}MiB_t${setting##*:}"

work="$(mktemp -d)"
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null; wait "$p" 2>/dev/null || true; done; rm -rf "$work"' EXIT
# start NAME SERVER: a server of its own database, with the bench account; its URL in
# $work/NAME.url. (Not run in a command substitution: its process id must reach the trap.)
start() {
  local out="$work/$1.out"
  "$2" serve --listen 127.0.0.1:0 --db "$work/$1.db" --quiet --auth-limit 0 --write-limit 0 \
    --hash "$setting" --hash-threads "$threads" > "$out" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do grep -q listening "$out" && break; sleep 0.1; done
  local base="http://127.0.0.1:$(sed -nE 's/.*127\.0\.0\.1:([0-9]+) .*/\1/p' "$out" | head -1)"
  curl -s -o /dev/null --data-urlencode "field=benchuser,bench@example.com,benchpass1" -d action=register \
    "$base/Game/KelvraMatch/KelvraAPI.php"
  echo "$base" > "$work/$1.url"
}
start after "$server"
base="$(cat "$work/after.url")"
if [[ -n "$before" ]]; then
  start before "$before"
  base_before="$(cat "$work/before.url")"
fi
export KELVRA_BENCH_USER=benchuser KELVRA_BENCH_PASS=benchpass1

median() { sort -g | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }
rate() { sed -nE 's/.*hashes_per_s=([0-9.]+)([k]?)\/s.*/\1 \2/p' | awk '{print ($2=="k") ? $1*1000 : $1}'; }
signin() { wrk -t4 -c64 -d"${secs}s" -s "$here/login.lua" "$1" | awk '/Requests\/sec/ {print $2}'; }
bare=() best=() served=() served_before=()
for _ in $(seq "$runs"); do
  b="$("$loop" --benchmark_filter="^${name}/min_time:2.000/real_time/threads:${threads}\$" --benchmark_min_time="${secs}" 2>/dev/null | rate)"
  bare+=("$b")
  loops=()
  for i in $(seq "$threads"); do
    "$loop" --benchmark_filter="^${name}/min_time:2.000/real_time/threads:1\$" --benchmark_min_time="${secs}" \
      >"$work/bare$i.out" 2>/dev/null &
    loops+=($!)
  done
  wait "${loops[@]}"
  best+=("$(cat "$work"/bare*.out | rate | awk '{s+=$1} END {print s}')")
  served+=("$(signin "$base")")
  [[ -n "$before" ]] && served_before+=("$(signin "$base_before")")
done
mb="$(printf '%s\n' "${bare[@]}" | median)"
mp="$(printf '%s\n' "${best[@]}" | median)"
ms="$(printf '%s\n' "${served[@]}" | median)"
echo "Argon2id ${setting/:/ MiB t=}, p=1, ${threads} threads on $(nproc) cores"
printf "bare libsodium loop, 1 process x %d threads   %8.1f hashes/s   (runs: %s)\n" "$threads" "$mb" "${bare[*]}"
printf "bare libsodium loop, %d processes x 1 thread  %8.1f hashes/s   (runs: %s)\n" "$threads" "$mp" "${best[*]}"
if [[ -n "$before" ]]; then
  mo="$(printf '%s\n' "${served_before[@]}" | median)"
  printf "sign-in, one server (before), 64 clients     %8.1f req/s      (runs: %s)\n" "$mo" "${served_before[*]}"
  awk -v s="$mo" -v b="$mp" 'BEGIN {printf "sign-in (before) / the best bare loop        %8.1f %%\n", 100 * s / b}'
fi
printf "sign-in, one server, 64 clients              %8.1f req/s      (runs: %s)\n" "$ms" "${served[*]}"
awk -v s="$ms" -v b="$mp" 'BEGIN {printf "sign-in / the best bare loop                 %8.1f %%\n", 100 * s / b}'
