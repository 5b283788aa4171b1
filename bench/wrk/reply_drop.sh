#!/usr/bin/env bash
# Spends through a proxy that drops one reply in five, at full size: 64 players x 1,000 spends
# (or the count given), retried with the same Idempotency-Key until a reply arrives. Three
# kelvra-server processes on one PostgreSQL database (a throw-away cluster), then one process on
# SQLite. The test checks that every key is charged once, one ledger line per key, and the
# ledger sum equals every balance; this prints how long each store took.
#   bench/wrk/reply_drop.sh [build folder] [spends per player]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../../build}"
spends="${2:-1000}"
tests="$build/tests/server/kelvra_tests_server"
[[ -x "$tests" ]] || { echo "$tests not found: ninja -C $build kelvra_tests_server" >&2; exit 1; }
pg_dir="$(mktemp -d /tmp/kelvra-pg-XXXXXX)"
trap '"$here/../../scripts/pg_cluster.sh" stop "$pg_dir"' EXIT
export KELVRA_TEST_POSTGRES="$("$here/../../scripts/pg_cluster.sh" start "$pg_dir")"
export KELVRA_REPLY_DROP_SPENDS="$spends" KELVRA_TEST_QUIET=1
for store in postgresql sqlite; do
  start=$(date +%s.%N)
  KELVRA_TEST_STORE="$([[ $store == postgresql ]] && echo postgresql || true)" \
    "$tests" --gtest_filter='MultiProcess.SpendsThroughAProxyThatDropsRepliesAreChargedOncePerKey' > "$pg_dir/$store.log" 2>&1 ||
    { cat "$pg_dir/$store.log"; echo "$store: FAILED"; exit 1; }
  awk -v a="$start" -v b="$(date +%s.%N)" -v s="$store" -v what="$(grep -m1 'dropped and resent' "$pg_dir/$store.log")" \
    'BEGIN {printf "%-10s %s; charged once per key: passed in %.1f s\n", s, what, b - a}'
done
