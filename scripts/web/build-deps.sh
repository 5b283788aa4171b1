#!/usr/bin/env bash
# Builds the libraries the browser build links (zlib, freetype, SDL2, SDL2_ttf, SDL2_mixer) from
# Debian's source packages with Debian's emscripten, into a prefix of static libraries.
#
# The prefix is kept outside the checkout, in
#   ${KELVRA_WEB_DEPS_CACHE:-${XDG_CACHE_HOME:-~/.cache}/kelvra-match/web-deps}/KEY/prefix
# where KEY stands for the source packages' versions, the toolchain's (emscripten, clang, lld,
# binaryen) and this script, which holds every flag and patch: another checkout, a fresh clone or
# CI on the same machine finds it built, and a change to any of them builds it anew.
# <deps-dir>/prefix is a link to it.
#
# Nothing is fetched besides Debian packages; emscripten's own port cache stays untouched, and so
# does /etc/apt: the index of the source packages (deb-src entries for the machine's own Debian
# mirrors) lives in the cache too, through apt's own directory options.
# Usage: scripts/web/build-deps.sh [deps-dir]     (default: build-web/deps)
# Leaves <deps-dir>/prefix with include/, lib/ and lib/pkgconfig/.
set -euo pipefail
cd "$(dirname "$0")/../.."
DEPS_DIR=$(realpath -m "${1:-build-web/deps}")
CACHE=$(realpath -m "${KELVRA_WEB_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/kelvra-match/web-deps}")
JOBS=${JOBS:-$(nproc)}
SCRIPT=$(realpath "$0")

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

# The toolchain: Debian's emscripten runs its JavaScript tools with the machine's node, which
# must find Debian's node modules (acorn) as well.
if ! command -v emcc >/dev/null || ! command -v dpkg-source >/dev/null; then
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q emscripten dpkg-dev cmake ninja-build
fi
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

# apt, pointed at a folder of the cache for its sources, index and downloads.
APT_DIR=$CACHE/apt
mkdir -p "$APT_DIR/sources.list.d" "$APT_DIR/lists/partial" "$APT_DIR/cache/archives/partial"
APT=(apt-get -q -o Dir::Etc::SourceList="$APT_DIR/none.list" -o Dir::Etc::SourceParts="$APT_DIR/sources.list.d"
     -o Dir::State::Lists="$APT_DIR/lists" -o Dir::Cache="$APT_DIR/cache")
# apt hands downloads to its own user, who cannot reach a home folder's cache.
if [ "$(id -u)" -eq 0 ]; then APT+=(-o APT::Sandbox::User=root); fi
# The deb-src twins of the machine's Debian entries (the security archive's aside).
{
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk 'BEGIN { RS = ""; ORS = "\n" }
      { n = split($0, line, "\n"); out = ""; deb = 0
        for (i = 1; i <= n; i++) {
          if (line[i] ~ /^Types:/) {
            if ((" " substr(line[i], 7) " ") ~ /[ \t]deb[ \t]/) deb = 1
            line[i] = "Types: deb-src"
          }
          out = out line[i] "\n"
        }
        if (deb && out !~ /security/) print out }' "$f"
  done
} >"$APT_DIR/sources.list.d/debian-src.sources"
{
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    sed -n -e '/security/d' -e 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$f"
  done
} >"$APT_DIR/sources.list.d/debian-src.list"
# Refreshed once a day (a few hundred kilobytes when nothing changed); offline, the index from
# last time will do.
if [ -z "$(find "$APT_DIR/lists" -maxdepth 1 -name '*Sources*' -mmin -1440)" ] &&
   ! "${APT[@]}" update >"$APT_DIR/update.log" 2>&1; then
  if ! ls "$APT_DIR/lists/"*Sources* >/dev/null 2>&1; then
    cat "$APT_DIR/update.log"
    echo "build-deps: no index of Debian's source packages (see above)" >&2
    exit 1
  fi
  echo "build-deps: the source index could not be refreshed; using the one from $(date -r "$APT_DIR/lists" '+%F')"
fi

# The key: the source packages apt-get source would fetch (file names with versions, and hashes),
# the toolchain's package versions, and this script (but for its comments).
SOURCES=(zlib freetype libsdl2 libsdl2-ttf libsdl2-mixer)
uris=$("${APT[@]}" source --print-uris "${SOURCES[@]}" | grep -o "[^ ]*\.dsc [0-9]* [^ ]*" || true)
[ "$(echo "$uris" | grep -c '\.dsc')" -eq ${#SOURCES[@]} ] ||
  { echo "build-deps: the source index lacks one of ${SOURCES[*]}:"; echo "$uris"; exit 1; }
toolchain=$(for p in emscripten clang-14 lld-14 llvm-14 binaryen; do
  echo "$p $(dpkg-query -W -f='${Version}' "$p" 2>/dev/null || echo none)"
done; emcc --version | head -n 1)
key_text=$(printf '%s\n' "$uris" "$toolchain" "build-deps.sh $(grep -v '^[[:space:]]*#' "$SCRIPT" | sha256sum | cut -c1-64)")
KEY=$(echo "$key_text" | sha256sum | cut -c1-16)
WORK=$CACHE/$KEY
PREFIX=$WORK/prefix
SRC_DIR=$WORK/src

link_prefix() {
  mkdir -p "$DEPS_DIR"
  # The layout of old, a prefix built inside the checkout, gives way to the link.
  [ -L "$DEPS_DIR/prefix" ] || rm -rf "$DEPS_DIR/prefix" "$DEPS_DIR/src" "$DEPS_DIR"/build-* \
    "$DEPS_DIR"/*.stamp "$DEPS_DIR"/*.log
  ln -sfn "$PREFIX" "$DEPS_DIR/prefix"
  touch "$WORK/complete"
  echo "build-deps: libraries in $PREFIX/lib (key $KEY)"
}

if [ -f "$WORK/complete" ]; then
  link_prefix
  exit 0
fi
# One build of a key at a time; whoever waited finds it done.
mkdir -p "$WORK"
exec 9>"$CACHE/$KEY.lock"
flock 9
if [ -f "$WORK/complete" ]; then
  link_prefix
  exit 0
fi
echo "build-deps: building the libraries for key $KEY into $WORK ($JOBS jobs)"
printf '%s\n' "$key_text" >"$WORK/key.txt"
mkdir -p "$SRC_DIR" "$PREFIX"

# Unpacks one source package into $SRC_DIR/<name>-<version> and prints that folder.
fetch_source() {
  local pkg=$1
  local dir
  dir=$(find "$SRC_DIR" -maxdepth 1 -type d -name "$2-[0-9]*" | head -n1)
  if [ -z "$dir" ]; then
    (cd "$SRC_DIR" && "${APT[@]}" source "$pkg" >"$WORK/source-$pkg.log" 2>&1) ||
      { cat "$WORK/source-$pkg.log" >&2; echo "build-deps: apt-get source $pkg failed" >&2; exit 1; }
    dir=$(find "$SRC_DIR" -maxdepth 1 -type d -name "$2-[0-9]*" | head -n1)
  fi
  [ -n "$dir" ] || { echo "build-deps: no source folder for $pkg" >&2; exit 1; }
  echo "$dir"
}

# Configures, builds and installs one CMake project into the prefix unless its stamp exists.
cmake_build() {
  local name=$1 src=$2
  shift 2
  local stamp=$WORK/$name.stamp
  [ -f "$stamp" ] && return 0
  echo "build-deps: building $name"
  rm -rf "$WORK/build-$name"
  emcmake cmake -S "$src" -B "$WORK/build-$name" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$PREFIX" -DCMAKE_PREFIX_PATH="$PREFIX" \
    -DCMAKE_FIND_ROOT_PATH="$PREFIX" -DBUILD_SHARED_LIBS=OFF "$@" >"$WORK/$name.log" 2>&1 ||
    { tail -n 40 "$WORK/$name.log"; exit 1; }
  cmake --build "$WORK/build-$name" -j "$JOBS" >>"$WORK/$name.log" 2>&1 ||
    { tail -n 40 "$WORK/$name.log"; exit 1; }
  cmake --install "$WORK/build-$name" >>"$WORK/$name.log" 2>&1 ||
    { tail -n 40 "$WORK/$name.log"; exit 1; }
  touch "$stamp"
}

ZLIB_SRC=$(fetch_source zlib zlib)
FREETYPE_SRC=$(fetch_source freetype freetype)
SDL2_SRC=$(fetch_source libsdl2 libsdl2)
TTF_SRC=$(fetch_source libsdl2-ttf libsdl2-ttf)
MIXER_SRC=$(fetch_source libsdl2-mixer libsdl2-mixer)

# zlib's CMake file names Windows resources that Debian's source leaves out: compile it directly.
if [ ! -f "$WORK/zlib.stamp" ]; then
  echo "build-deps: building zlib"
  [ -f "$ZLIB_SRC/zconf.h" ] || mv "$ZLIB_SRC/zconf.h.included" "$ZLIB_SRC/zconf.h"
  rm -rf "$WORK/build-zlib" && mkdir -p "$WORK/build-zlib" "$PREFIX/include" "$PREFIX/lib"
  (cd "$WORK/build-zlib"
    pids=()
    for c in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast inflate \
             inftrees trees uncompr zutil; do
      emcc -O2 -DHAVE_UNISTD_H -DHAVE_STDARG_H -c "$ZLIB_SRC/$c.c" -o "$c.o" &
      pids+=($!)
    done
    for pid in "${pids[@]}"; do wait "$pid"; done
    emar rcs "$PREFIX/lib/libz.a" ./*.o)
  cp "$ZLIB_SRC/zlib.h" "$ZLIB_SRC/zconf.h" "$PREFIX/include/"
  touch "$WORK/zlib.stamp"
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
  rm -f "$WORK/freetype.stamp"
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

ls "$PREFIX/lib"/*.a >/dev/null
# The sources and build folders have done their work; the logs stay beside the prefix.
rm -rf "$SRC_DIR" "$WORK"/build-*
# Builds of other keys that nothing has used for a month go.
find "$CACHE" -mindepth 2 -maxdepth 2 -name complete -mtime +30 -printf '%h\n' | while read -r old; do
  [ "$old" = "$WORK" ] || rm -rf "$old"
done
link_prefix
