#!/usr/bin/env bash
# Plays the main menu's sessions through the real program in a virtual display against a freshly
# started game server with the demo data, a short tournament and two players: entering a
# tournament and winning its first level, entering again for free, too few coins, the
# leaderboards, the back key, and logout. Balances are read back through the server's own tool.
# The screenshots stay in WORK_DIR/<session>/ and are gathered, with an index page, in GALLERY_DIR.
# Usage: run_menu_scripts.sh KELVRA_MATCH KELVRA_SERVER SOURCE_DIR WORK_DIR [GALLERY_DIR]
set -u
game=$(readlink -f "$1") server=$(readlink -f "$2") source=$(readlink -f "$3") work=$(readlink -m "$4")
gallery=$(readlink -m "${5:-$4/gallery}")
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../support/local_server.sh"
# A virtual display of the session's own; the game's status comes back (not the server's).
display="$here/../support/in_display.sh"
rm -rf "$work" && mkdir -p "$work"
db="$work/kelvra.db"
failures=0
passed=0

admin() { "$server" "$@" --db "$db"; }
# coins NAME: the player's balance as the server holds it.
coins() { admin user list | sed -n "s/^$1  .*  coins \([0-9-]*\)  .*/\1/p"; }
check() {  # check WHAT EXPECTED ACTUAL
  if [ "$2" = "$3" ]; then
    echo "PASS: $1"
    passed=$((passed + 1))
  else
    echo "FAIL: $1: expected $2, found $3"
    failures=$((failures + 1))
  fi
}

admin seed-demo >/dev/null || exit 1
admin tournament add --id dash-1 --name "Dash Cup" --duration 30m --start-level 1 --end-level 3 \
  --cost 30 --min-level 0 >/dev/null || exit 1
printf 'marigold7\n' | admin user add --username richard --email richard@gmail.com >/dev/null 2>&1 || exit 1
printf 'marigold7\n' | admin user add --username penny --email penny@gmail.com >/dev/null 2>&1 || exit 1
admin coins grant --username richard --amount 100 >/dev/null || exit 1
admin coins grant --username penny --amount 10 >/dev/null || exit 1

# Three leaderboard rows a page, so the pages can be turned.
sed 's/"maxLeaderboardItemPerPage": *[0-9]*/"maxLeaderboardItemPerPage": 3/' \
  "$source/assets/GameConfigData.json" >"$work/config.json"
# The level files the server opens attempts at and replays results against lie beside its
# configuration.
cp -r "$source/assets/Levels" "$source/assets/Tournament" "$work/"
log="$work/server.log"
"$server" serve --listen 127.0.0.1:0 --db "$db" --config "$work/config.json" --hash min --test-seeds 1 --quiet >"$log" 2>&1 &
server_pid=$!
trap 'kill $server_pid 2>/dev/null; wait $server_pid 2>/dev/null' EXIT
port=$(listening_port "$log" "$server_pid")
if [ -z "$port" ]; then
  echo "FAIL: the server did not start"; cat "$log"
  exit 1
fi

# play NAME DATA_DIR: runs tests/scripts/NAME.txt; screenshots land in WORK_DIR/NAME/.
play() {
  local name=$1 data=$2
  mkdir -p "$work/$name" "$data"
  if (cd "$work/$name" && SDL_AUDIODRIVER=dummy "$display" -s "-screen 0 720x1280x24" -- \
        "$game" --server "http://127.0.0.1:$port" --data-dir "$data" --seed 1 --script "$here/$name.txt") \
        >"$work/$name.log" 2>&1; then
    echo "PASS: $name"
    passed=$((passed + 1))
  else
    echo "FAIL: $name (log: $work/$name.log)"
    tail -n 20 "$work/$name.log"
    failures=$((failures + 1))
  fi
}

play menu_tour_enter "$work/richard"
check "the entry cost exactly 30 coins on the server" 70 "$(coins richard)"
play menu_tour_again "$work/richard"
check "entering again charged nothing" 70 "$(coins richard)"
play menu_tour_poor "$work/penny"
check "too few coins: no charge" 10 "$(coins penny)"
play menu_leaderboards "$work/richard"
play menu_back_key "$work/richard"
check "the back key on the main selection ended the program" no \
  "$([ -e "$work/menu_back_key/99-should-not-exist.png" ] && echo yes || echo no)"
play menu_logout "$work/richard"
play menu_after_logout "$work/richard"

# The gallery: every screenshot of the sessions, one section per session.
rm -rf "$gallery" && mkdir -p "$gallery"
{
  echo "<!doctype html><meta charset=utf-8><title>Kelvra Match: main menu</title>"
  echo "<style>body{font-family:sans-serif}img{width:240px;margin:4px;border:1px solid #ccc}</style>"
  for dir in "$work"/menu_*/; do
    name=$(basename "$dir")
    ls "$dir"*.png >/dev/null 2>&1 || continue
    echo "<h2>$name</h2>"
    for shot in "$dir"*.png; do
      cp "$shot" "$gallery/$name-$(basename "$shot")"
      echo "<a href=\"$name-$(basename "$shot")\"><img src=\"$name-$(basename "$shot")\" title=\"$(basename "$shot")\"></a>"
    done
  done
} >"$gallery/index.html"

echo "$passed passed, $failures failed"
[ "$failures" -eq 0 ]
