#!/usr/bin/env bash
# Installs the Debian packages that are missing for one use of this tree:
#   scripts/packages.sh play   building and playing: the game, the server and their libraries
#   scripts/packages.sh all    the above, and what the test suites, benchmarks, the sanitizer and
#                              fuzz builds and the browser build need
# Says what it installs; installs nothing when everything is there.
set -euo pipefail
use=${1:-all}

PLAY=(
  build-essential cmake ninja-build pkg-config
  libsdl2-dev libsdl2-ttf-dev libsdl2-mixer-dev fonts-dejavu-core
  libcurl4-openssl-dev nlohmann-json3-dev libboost1.81-dev libssl-dev libsqlite3-dev libsodium-dev
  zlib1g-dev libpq-dev libsecret-1-dev
)
ALL=(
  "${PLAY[@]}" git curl ccache libcpp-httplib-dev openssl python3
  postgresql nginx
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth libx11-dev clang libclang-rt-14-dev wrk desktop-file-utils
  chromium sqlite3
  gnome-keyring dbus-daemon tzdata
  # The browser build: Debian's emscripten (about 800 MB installed), the tools that unpack the
  # libraries' source packages, and fonttools to cut the fonts down.
  emscripten dpkg-dev fonttools
)
case "$use" in
  play) packages=("${PLAY[@]}") ;;
  all)
    packages=("${ALL[@]}")
    # The browser tests run on node; a machine may already have a node of its own with npm inside.
    command -v npm >/dev/null || packages+=(nodejs npm)
    ;;
  *) echo "usage: scripts/packages.sh play|all" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "packages: installing ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q "${missing[@]}"
fi
