#!/usr/bin/env bash
# The browser build: builds the libraries (build-deps.sh), then the game for WebAssembly with
# Debian's emscripten. Usage: scripts/web/build.sh [dir] [targets...]   (default: build-web, all)
# Leaves <dir>/wasm/app (the page: its files only, content-hashed names) and
# <dir>/wasm/bot/kelvra-bot.{js,wasm} (run with scripts/web/node.sh).
set -euo pipefail
cd "$(dirname "$0")/../.."
DIR=$(realpath -m "${1:-build-web}")
shift || true
scripts/web/build-deps.sh "$DIR/deps"
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
emcmake cmake -S . -B "$DIR/wasm" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DKELVRA_WEB_PREFIX="$DIR/deps/prefix" >"$DIR/configure.log" 2>&1 ||
  { tail -n 30 "$DIR/configure.log"; exit 1; }
cmake --build "$DIR/wasm" -j "${JOBS:-$(nproc)}" ${1:+--target "$@"}
