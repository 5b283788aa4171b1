#!/usr/bin/env bash
# cmake --install into a temporary prefix, then the installed programs run from an unrelated
# folder: the installed server serves the installed configuration document, and the installed
# game (in a virtual display) reaches it, shows the sign-in panel and plays a level from its own
# assets.
# Usage: run_install_check.sh BUILD_DIR PNG_CHECK WORK_DIR
set -u
build=$(readlink -f "$1") check=$(readlink -f "$2") work=$(readlink -m "$3")
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../support/local_server.sh"
# A virtual display of the session's own; the game's status comes back (not the server's).
display="$here/../support/in_display.sh"
rm -rf "$work" && mkdir -p "$work/elsewhere"
prefix="$work/prefix"
fail() { echo "FAIL: $*"; exit 1; }

cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || { cat "$work/install.log"; fail "cmake --install"; }
for f in bin/kelvra-match bin/kelvra-server bin/kelvra-bot share/applications/kelvra-match.desktop \
         share/icons/hicolor/256x256/apps/kelvra-match.png share/kelvra-match/assets/Levels/1.txt \
         share/kelvra-match/assets/GameConfigData.json share/kelvra-match/kelvra-server.service; do
  [ -e "$prefix/$f" ] || fail "$f was not installed"
done
desktop-file-validate "$prefix/share/applications/kelvra-match.desktop" || fail "the desktop entry is not valid"
"$check" "$prefix/share/icons/hicolor/256x256/apps/kelvra-match.png" --size 256x256 --min-colors 8 >/dev/null ||
  fail "the icon is not a real picture"

cd "$work/elsewhere"
server_pid=""
trap '[ -n "$server_pid" ] && kill $server_pid 2>/dev/null' EXIT
"$prefix/bin/kelvra-server" serve --listen 127.0.0.1:0 --db "$work/kelvra.db" --hash min --quiet \
  --config "$prefix/share/kelvra-match/assets/GameConfigData.json" >"$work/server.log" 2>&1 &
server_pid=$!
port=$(listening_port "$work/server.log" "$server_pid")
[ -n "$port" ] || { cat "$work/server.log"; fail "the installed server did not start"; }

play() {
  local script=$1; shift
  SDL_AUDIODRIVER=dummy "$display" -s "-screen 0 720x1280x24" -- \
    "$prefix/bin/kelvra-match" --server "http://127.0.0.1:$port" --data-dir "$work/data" "$@" \
    --script "$here/$script" >"$work/$script.log" 2>&1 || { tail -n 20 "$work/$script.log"; fail "$script"; }
  echo "PASS: $script"
}
play install_signin.txt
play install_level.txt --level 1 --seed 3
"$check" installed-sign-in.png --min-colors 8 >/dev/null && "$check" installed-level.png --min-colors 8 >/dev/null ||
  fail "the installed game did not draw"
echo "installed to $prefix and played from $work/elsewhere"
