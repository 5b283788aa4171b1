#!/usr/bin/env bash
# The same seeds give the same game natively and in WebAssembly: plays campaign 1-10 and
# tournament 1-5 with three seeds in the native kelvra-bot and in the browser build's kelvra-bot
# under node, and compares the tables byte for byte (the summary line, with its speed, aside),
# and the play logs of every run (--log-out: what the game sends the server with a result).
# Usage: scripts/web/test-bot.sh [native-build-dir] [web-dir]   (default: build, build-web)
set -euo pipefail
cd "$(dirname "$0")/../.."
NATIVE=${1:-build}
WEB=${2:-build-web}
cmake --build "$NATIVE" -j "${JOBS:-$(nproc)}" --target kelvra-bot
scripts/web/build.sh "$WEB" kelvra-bot
OUT=$(mktemp -d)
trap 'rm -rf "$OUT"' EXIT
ARGS=(--campaign 1-10 --tournament 1-5 --seeds 3 --jobs 1)
"$NATIVE/bot/kelvra-bot" "${ARGS[@]}" --log-out "$OUT/native.logs" >"$OUT/native.txt"
scripts/web/node.sh "$WEB/wasm/bot/kelvra-bot.js" "${ARGS[@]}" --log-out "$OUT/web.logs" >"$OUT/web.txt"
grep -v '^summary:' "$OUT/native.txt" >"$OUT/native.table"
grep -v '^summary:' "$OUT/web.txt" >"$OUT/web.table"
if ! cmp -s "$OUT/native.table" "$OUT/web.table"; then
  echo "web bot: the tables differ (native <, WebAssembly >):"
  diff "$OUT/native.table" "$OUT/web.table" || true
  exit 1
fi
if ! cmp -s "$OUT/native.logs" "$OUT/web.logs" || [ ! -s "$OUT/native.logs" ]; then
  echo "web bot: the play logs differ (native <, WebAssembly >):"
  diff "$OUT/native.logs" "$OUT/web.logs" | cut -c1-200 || true
  exit 1
fi
echo "web bot: the same table natively and in WebAssembly ($(wc -l <"$OUT/native.table") lines)," \
  "and the same play logs ($(wc -l <"$OUT/native.logs") runs)"
grep '^summary:' "$OUT/native.txt" | sed 's/^/  native: /'
grep '^summary:' "$OUT/web.txt" | sed 's/^/  wasm:   /'
