#!/usr/bin/env bash
# Builds everything, starts the local game server on loopback (SQLite in ./data) and the game
# pointed at it. Extra arguments go to the game (e.g. --level 1). The server stops with the game.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh build >/dev/null
mkdir -p data
PORT=${KELVRA_PORT:-8787}
if [ ! -f data/kelvra.db ]; then
  ./build/server/kelvra-server seed-demo --db data/kelvra.db || true
fi
# The sandbox store and the server share a key made once for this machine (store receipts).
if [ ! -s data/store.key ]; then
  (umask 077 && head -c 32 /dev/urandom | od -An -tx1 | tr -d ' \n' >data/store.key)
fi
./build/server/kelvra-server serve --listen "127.0.0.1:$PORT" --db data/kelvra.db --store-key-file data/store.key \
  >data/server.log 2>&1 &
SERVER_PID=$!
trap 'kill $SERVER_PID 2>/dev/null || true' EXIT
for _ in $(seq 50); do
  curl -fs "http://127.0.0.1:$PORT/Game/KelvraMatch/GameConfigData.json" >/dev/null 2>&1 && break
  sleep 0.1
done
KELVRA_STORE_KEY=$(cat data/store.key) ./build/app/kelvra-match --server "http://127.0.0.1:$PORT" --data-dir data "$@"
