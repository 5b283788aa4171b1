#!/usr/bin/env bash
# Builds what playing needs (the game, the server and their libraries, after installing the
# Debian packages they need when missing), starts the local game server on loopback (SQLite in
# ./data) and the game pointed at it. Extra arguments go to the game (e.g. --level 1). The server
# stops with the game. KELVRA_PORT is the server's port (default 8787).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
scripts/packages.sh play
if [ ! -f build/CMakeCache.txt ]; then
  # A new build folder: without the test suites and benchmarks (scripts/setup.sh adds them).
  echo "play: configuring build/"
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVRA_BUILD_TESTS=OFF \
    -DKELVRA_BUILD_BENCH=OFF
fi
echo "play: building the game and the server (build/app/kelvra-match, build/server/kelvra-server)"
cmake --build build -j "$(nproc)" --target kelvra-match kelvra-server

(umask 077 && mkdir -p data)   # the game keeps its data folder private
PORT=${KELVRA_PORT:-8787}
if [ ! -f data/kelvra.db ]; then
  ./build/server/kelvra-server seed-demo --db data/kelvra.db || true
fi
# The sandbox store and the server share a key made once for this machine (store receipts).
if [ ! -s data/store.key ]; then
  (umask 077 && head -c 32 /dev/urandom | od -An -tx1 | tr -d ' \n' >data/store.key)
fi
log=data/server.log
./build/server/kelvra-server serve --listen "127.0.0.1:$PORT" --db data/kelvra.db --store-key-file data/store.key \
  >"$log" 2>&1 &
SERVER_PID=$!
trap 'kill $SERVER_PID 2>/dev/null || true' EXIT
# Until the server says it listens, or it has ended (the port taken by another program, say).
until grep -qs "listening on" "$log"; do
  if ! kill -0 "$SERVER_PID" 2>/dev/null; then
    echo "play: the server did not start ($root/$log):"
    tail -n 20 "$log"
    exit 1
  fi
  sleep 0.1
done
echo "play: the server listens on http://127.0.0.1:$PORT (database $root/data/kelvra.db, log $root/$log;"
echo "      KELVRA_PORT=N ./scripts/play.sh for another port)"
if [ -n "${DISPLAY:-}" ]; then
  where="on display $DISPLAY"
elif [ -n "${WAYLAND_DISPLAY:-}" ]; then
  where="on the Wayland display $WAYLAND_DISPLAY"
else
  where="nowhere: no DISPLAY is set"
fi
echo "play: the game's window opens $where (data folder $root/data); closing it stops the server"
KELVRA_STORE_KEY=$(cat data/store.key) ./build/app/kelvra-match --server "http://127.0.0.1:$PORT" --data-dir data "$@"
