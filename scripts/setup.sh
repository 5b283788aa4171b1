#!/usr/bin/env bash
# Installs what the build needs (Debian packages), then configures and builds everything.
# Usage: scripts/setup.sh [build-dir]     (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${1:-build}

PACKAGES=(
  build-essential cmake ninja-build pkg-config git curl
  libsdl2-dev libsdl2-ttf-dev libsdl2-mixer-dev fonts-dejavu-core
  libcurl4-openssl-dev nlohmann-json3-dev libcpp-httplib-dev libboost1.81-dev libssl-dev openssl python3 libsqlite3-dev libsodium-dev libargon2-dev zlib1g-dev
  libpq-dev postgresql nginx
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth libx11-dev clang libclang-rt-14-dev wrk desktop-file-utils
  chromium sqlite3
  libsecret-1-dev gnome-keyring dbus-daemon tzdata
  # The browser build: Debian's emscripten (about 800 MB installed), the tools that unpack the
  # libraries' source packages, and fonttools to cut the fonts down.
  emscripten dpkg-dev fonttools
)
# The browser tests run on node; a machine may already have a node of its own with npm inside.
command -v npm >/dev/null || PACKAGES+=(nodejs npm)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q "${missing[@]}"
fi

cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$BUILD_DIR" -j "$(nproc)"
