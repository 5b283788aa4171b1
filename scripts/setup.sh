#!/usr/bin/env bash
# Installs what the build needs (Debian packages, scripts/packages.sh), then configures and builds
# everything: the programs, the test suites and the benchmarks.
# Usage: scripts/setup.sh [build-dir]     (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${1:-build}
scripts/packages.sh all
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVRA_BUILD_TESTS=ON \
  -DKELVRA_BUILD_BENCH=ON
cmake --build "$BUILD_DIR" -j "$(nproc)"
