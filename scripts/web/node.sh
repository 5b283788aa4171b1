#!/usr/bin/env bash
# Runs a program of the browser build under node: node.sh <program.js> [arguments...]
# Node 20's built-in fetch makes emscripten 3.1.6's loader take the .wasm file for a URL.
set -euo pipefail
exec node --no-experimental-fetch "$@"
