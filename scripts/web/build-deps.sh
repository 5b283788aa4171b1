#!/usr/bin/env bash
# Builds the libraries the browser build links (zlib, freetype, SDL2, SDL2_ttf, SDL2_mixer) from
# Debian's source packages with Debian's emscripten, into a prefix of static libraries.
# Nothing is fetched besides Debian packages; emscripten's own port cache stays untouched.
# Usage: scripts/web/build-deps.sh [deps-dir]     (default: build-web/deps)
# Leaves <deps-dir>/prefix with include/, lib/ and lib/pkgconfig/. Rebuilds only what is missing.
set -euo pipefail
cd "$(dirname "$0")/../.."
DEPS_DIR=$(realpath -m "${1:-build-web/deps}")
SRC_DIR=$DEPS_DIR/src
PREFIX=$DEPS_DIR/prefix
JOBS=${JOBS:-6}
mkdir -p "$SRC_DIR" "$PREFIX"

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

# The toolchain: Debian's emscripten runs its JavaScript tools with the machine's node, which
# must find Debian's node modules (acorn) as well.
if ! command -v emcc >/dev/null || ! command -v dpkg-source >/dev/null; then
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q emscripten dpkg-dev cmake ninja-build
fi
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

# Source packages need a deb-src entry next to the machine's binary one.
if ! apt-get source --print-uris -q zlib >/dev/null 2>&1; then
  echo "build-deps: adding a deb-src entry"
  sed -e 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources |
    awk 'BEGIN{RS=""; ORS="\n\n"} /Types: deb-src/ && !/security/' |
    $SUDO tee /etc/apt/sources.list.d/debian-src.sources >/dev/null
  $SUDO apt-get update -q
fi

# Unpacks one source package into $SRC_DIR/<name>-<version> and prints that folder.
fetch_source() {
  local pkg=$1
  local dir
  dir=$(find "$SRC_DIR" -maxdepth 1 -type d -name "$2-[0-9]*" | head -n1)
  if [ -z "$dir" ]; then
    (cd "$SRC_DIR" && apt-get source -q "$pkg" >&2)
    dir=$(find "$SRC_DIR" -maxdepth 1 -type d -name "$2-[0-9]*" | head -n1)
  fi
  [ -n "$dir" ] || { echo "build-deps: no source folder for $pkg" >&2; exit 1; }
  echo "$dir"
}

# Configures, builds and installs one CMake project into the prefix unless its stamp exists.
cmake_build() {
  local name=$1 src=$2
  shift 2
  local stamp=$DEPS_DIR/$name.stamp
  [ -f "$stamp" ] && return 0
  echo "build-deps: building $name"
  rm -rf "$DEPS_DIR/build-$name"
  emcmake cmake -S "$src" -B "$DEPS_DIR/build-$name" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$PREFIX" -DCMAKE_PREFIX_PATH="$PREFIX" \
    -DCMAKE_FIND_ROOT_PATH="$PREFIX" -DBUILD_SHARED_LIBS=OFF "$@" >"$DEPS_DIR/$name.log" 2>&1 ||
    { tail -n 40 "$DEPS_DIR/$name.log"; exit 1; }
  cmake --build "$DEPS_DIR/build-$name" -j "$JOBS" >>"$DEPS_DIR/$name.log" 2>&1 ||
    { tail -n 40 "$DEPS_DIR/$name.log"; exit 1; }
  cmake --install "$DEPS_DIR/build-$name" >>"$DEPS_DIR/$name.log" 2>&1 ||
    { tail -n 40 "$DEPS_DIR/$name.log"; exit 1; }
  touch "$stamp"
}

ZLIB_SRC=$(fetch_source zlib zlib)
FREETYPE_SRC=$(fetch_source freetype freetype)
SDL2_SRC=$(fetch_source libsdl2 libsdl2)
TTF_SRC=$(fetch_source libsdl2-ttf libsdl2-ttf)
MIXER_SRC=$(fetch_source libsdl2-mixer libsdl2-mixer)

# zlib's CMake file names Windows resources that Debian's source leaves out: compile it directly.
if [ ! -f "$DEPS_DIR/zlib.stamp" ]; then
  echo "build-deps: building zlib"
  [ -f "$ZLIB_SRC/zconf.h" ] || mv "$ZLIB_SRC/zconf.h.included" "$ZLIB_SRC/zconf.h"
  rm -rf "$DEPS_DIR/build-zlib" && mkdir -p "$DEPS_DIR/build-zlib" "$PREFIX/include" "$PREFIX/lib"
  (cd "$DEPS_DIR/build-zlib" &&
    for c in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast inflate \
             inftrees trees uncompr zutil; do
      emcc -O2 -DHAVE_UNISTD_H -DHAVE_STDARG_H -c "$ZLIB_SRC/$c.c" -o "$c.o" || exit 1
    done && emar rcs "$PREFIX/lib/libz.a" ./*.o)
  cp "$ZLIB_SRC/zlib.h" "$ZLIB_SRC/zconf.h" "$PREFIX/include/"
  touch "$DEPS_DIR/zlib.stamp"
fi

# Only what TrueType fonts need (the game ships its own TrueType subsets): the TrueType driver with
# its table loader and the two rasterisers. Left out are the other formats, their hinters and the
# auto-hinter, whose code would otherwise make up a tenth of the page's program.
ftmodules=$FREETYPE_SRC/include/freetype/config/ftmodule.h
if ! grep -q 'kelvra: TrueType only' "$ftmodules"; then
  cat >"$ftmodules" <<'MODULES'
/* kelvra: TrueType only */
FT_USE_MODULE( FT_Driver_ClassRec, tt_driver_class )
FT_USE_MODULE( FT_Module_Class, sfnt_module_class )
FT_USE_MODULE( FT_Renderer_Class, ft_smooth_renderer_class )
FT_USE_MODULE( FT_Renderer_Class, ft_raster1_renderer_class )
MODULES
  rm -f "$DEPS_DIR/freetype.stamp"
fi
cmake_build freetype "$FREETYPE_SRC" -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON \
  -DFT_DISABLE_PNG=ON -DFT_DISABLE_BZIP2=ON -DFT_REQUIRE_ZLIB=ON \
  -DZLIB_LIBRARY="$PREFIX/lib/libz.a" -DZLIB_INCLUDE_DIR="$PREFIX/include"

# SDL without threads: the browser build runs on the page's main thread.
cmake_build sdl2 "$SDL2_SRC" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_THREADS=OFF \
  -DSDL_PTHREADS=OFF

cmake_build sdl2_ttf "$TTF_SRC" -DSDL2TTF_VENDORED=OFF -DSDL2TTF_HARFBUZZ=OFF \
  -DSDL2TTF_SAMPLES=OFF -DSDL2_DIR="$PREFIX/lib/cmake/SDL2" \
  -DFREETYPE_LIBRARY="$PREFIX/lib/libfreetype.a" -DFREETYPE_INCLUDE_DIRS="$PREFIX/include/freetype2"

# The game's sounds are generated WAV data: no codec libraries.
cmake_build sdl2_mixer "$MIXER_SRC" -DSDL2MIXER_VENDORED=OFF -DSDL2MIXER_SAMPLES=OFF \
  -DSDL2MIXER_CMD=OFF -DSDL2MIXER_FLAC=OFF -DSDL2MIXER_MOD=OFF -DSDL2MIXER_MP3=OFF \
  -DSDL2MIXER_MIDI=OFF -DSDL2MIXER_OPUS=OFF -DSDL2MIXER_VORBIS=OFF -DSDL2MIXER_WAVE=ON \
  -DSDL2_DIR="$PREFIX/lib/cmake/SDL2"

echo "build-deps: libraries in $PREFIX/lib"
ls "$PREFIX/lib"/*.a
