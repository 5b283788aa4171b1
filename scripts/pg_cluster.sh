#!/usr/bin/env bash
# A throw-away PostgreSQL cluster for the tests, from Debian's postgresql binaries.
#   scripts/pg_cluster.sh start DIR   creates and starts it; prints the libpq parameters to put
#                                     in KELVRA_TEST_POSTGRES
#   scripts/pg_cluster.sh stop DIR    stops it and removes DIR
# It listens on a unix socket in DIR only (no TCP). As root, it runs as the user postgres.
# For benchmarks: KELVRA_PG_DURABLE=1 keeps PostgreSQL's durable defaults (fsync, synchronous
# commit), KELVRA_PG_TCP=1 listens on 127.0.0.1 too.
set -euo pipefail
cmd=${1:-}; dir=${2:-}
[ -n "$cmd" ] && [ -n "$dir" ] || { echo "usage: $0 start|stop DIR" >&2; exit 2; }
bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
[ -x "$bin/initdb" ] || { echo "pg_cluster: no PostgreSQL binaries under /usr/lib/postgresql (apt-get install postgresql)" >&2; exit 1; }
as_owner() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}
owner=$( [ "$(id -u)" -eq 0 ] && echo postgres || id -un )
port=${KELVRA_PG_PORT:-54329}
case "$cmd" in
  start)
    mkdir -p "$dir"
    [ "$(id -u)" -eq 0 ] && chown postgres "$dir"
    as_owner "$bin/initdb" -D "$dir/data" -U "$owner" --auth=trust -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 ||
      { cat "$dir/initdb.log" >&2; exit 1; }
    # Test data need not survive a crash of the machine: no fsync, so creating databases is quick.
    durability="-c fsync=off -c synchronous_commit=off -c full_page_writes=off"
    [ "${KELVRA_PG_DURABLE:-0}" = 1 ] && durability=""
    listen="-c listen_addresses="
    [ "${KELVRA_PG_TCP:-0}" = 1 ] && listen="-c listen_addresses=127.0.0.1"
    as_owner "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 30 \
      -o "-k $dir $listen -p $port $durability -c max_connections=1000" \
      start >/dev/null || { cat "$dir/server.log" >&2; exit 1; }
    echo "host=$dir&port=$port&user=$owner"
    ;;
  stop)
    [ -d "$dir/data" ] && as_owner "$bin/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
    rm -rf "$dir"
    ;;
  *) echo "usage: $0 start|stop DIR" >&2; exit 2 ;;
esac
