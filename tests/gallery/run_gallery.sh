#!/usr/bin/env bash
# Plays the gallery sessions (every sessions/*.txt beside this script, in name order) through the real
# program in a virtual display against a freshly started local server, and collects their
# screenshots into OUT_DIR with an index.html. Each screenshot must be a real frame (not one flat
# colour) and its session checks that every label fits its box.
#
# A session is an ordinary game script; lines starting with "#@" set how it is started:
#   #@ args ARGS...      extra arguments for the game (e.g. --level 1 --seed 3)
#   #@ player NAME       player data folder shared by the sessions with this name (default: main)
#   #@ assets            use the gallery's own level files (tests/gallery/assets)
#   #@ no-server         start the game with the server away
# Each "shot FILE.png" lands in OUT_DIR; its caption is the file name without the leading number
# ("07-level-start.png" -> "Level start"). To add a screen, add a session or a shot.
#
# Usage: run_gallery.sh KELVRA_MATCH KELVRA_SERVER PNG_CHECK OUT_DIR
#        run_gallery.sh --index OUT_DIR   (the index page again, once the other suites have
#                                          added their pictures in sub-folders)
set -u

# index.html: every screenshot in name order, captioned, then the other suites' sub-folders.
write_index() {
  {
    echo '<!doctype html><html><head><meta charset="utf-8"><title>Kelvra Match: screens</title>'
    echo '<style>body{font-family:sans-serif;background:#1a162c;color:#eee;margin:24px}'
    echo 'figure{display:inline-block;margin:12px;text-align:center}'
    echo 'img{width:270px;height:480px;border:1px solid #555;border-radius:6px}</style></head><body>'
    echo "<h1>Kelvra Match: every screen</h1><p>Written by the test suite on $(date -u '+%Y-%m-%d %H:%M UTC').</p>"
    for shot in "$out"/*.png; do
      [ -e "$shot" ] || continue
      file=$(basename "$shot")
      caption=$(echo "${file%.png}" | sed -e 's/^[0-9]*-//' -e 's/-/ /g')
      caption="$(echo "${caption:0:1}" | tr '[:lower:]' '[:upper:]')${caption:1}"
      echo "<figure><a href=\"$file\"><img src=\"$file\" alt=\"$caption\"></a><figcaption>$caption</figcaption></figure>"
    done
    if [ -e "$out/level-curve.svg" ]; then
      echo '<h2>The level curve</h2><p>The play bot&#39;s wins per level, by stars, over the band the levels are tuned to.</p>'
      echo '<a href="level-curve.svg"><img src="level-curve.svg" alt="level curve" style="width:100%;height:auto;border:0"></a>'
    fi
    # Pictures other suites wrote into sub-folders (the operator console's pages, ...).
    for dir in "$out"/*/; do
      [ -d "$dir" ] || continue
      sub=$(basename "$dir")
      ls "$dir"*.png >/dev/null 2>&1 || continue
      echo "<h2>$sub</h2>"
      for shot in "$dir"*.png; do
        file=$(basename "$shot")
        echo "<figure><a href=\"$sub/$file\"><img src=\"$sub/$file\" alt=\"$file\" style=\"object-fit:contain\"></a><figcaption>${file%.png}</figcaption></figure>"
      done
    done
    echo '</body></html>'
  } >"$out/index.html"
  count=$(ls "$out"/*.png 2>/dev/null | wc -l)
}

if [ "${1:-}" = --index ]; then
  out=$(readlink -m "$2")
  write_index
  echo "gallery: $count screens and $(ls -d "$out"/*/ 2>/dev/null | wc -l) suites' folders in $out/index.html"
  [ "$count" -gt 0 ]
  exit
fi

game=$(readlink -f "$1") server=$(readlink -f "$2") check=$(readlink -f "$3") out=$(readlink -m "$4")
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../support/local_server.sh"
# A virtual display of the session's own; the game's status comes back (not the server's).
display="$here/../support/in_display.sh"
work="$out.work"
# Other suites put their pictures in sub-folders of the gallery (console/): only ours go.
rm -rf "$work" "$out/index.html" "$out"/*.png && mkdir -p "$out" "$work"

server_pid=""
port=""
stop_server() { [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null; server_pid=""; }
trap stop_server EXIT
"$server" seed-demo --db "$work/kelvra.db" >"$work/seed.log" 2>&1 || { echo "FAIL: seed-demo"; cat "$work/seed.log"; exit 1; }
"$server" serve --listen 127.0.0.1:0 --db "$work/kelvra.db" --hash min --test-seeds 1 --quiet >"$work/server.log" 2>&1 &
server_pid=$!
port=$(listening_port "$work/server.log" "$server_pid")
[ -n "$port" ] || { echo "FAIL: the server did not start"; cat "$work/server.log"; exit 1; }

# Sessions that show the server away point at the discard port, where nothing listens.
closed_port=9

failures=0
for session in "$here"/sessions/*.txt; do
  name=$(basename "$session" .txt)
  args=$(sed -n 's/^#@ args //p' "$session")
  player=$(sed -n 's/^#@ player //p' "$session"); player=${player:-main}
  url="http://127.0.0.1:$port"
  grep -q '^#@ no-server' "$session" && url="http://127.0.0.1:$closed_port"
  env_assets=()
  grep -q '^#@ assets' "$session" && env_assets=(KELVRA_ASSETS_DIR="$here/assets")
  mkdir -p "$work/$name" "$work/players/$player"
  # shellcheck disable=SC2086  # args are words on purpose
  if (cd "$work/$name" && env SDL_AUDIODRIVER=dummy "${env_assets[@]}" \
        "$display" -s "-screen 0 720x1280x24" -- \
        "$game" --server "$url" --data-dir "$work/players/$player" $args --script "$session") \
        >"$work/$name.log" 2>&1; then
    echo "PASS: $name"
  else
    echo "FAIL: $name (log: $work/$name.log)"
    tail -n 20 "$work/$name.log"
    failures=$((failures + 1))
  fi
  for shot in "$work/$name"/*.png; do
    [ -e "$shot" ] || continue
    if ! "$check" "$shot" --min-colors 8 >/dev/null; then
      echo "FAIL: $(basename "$shot") is not a real frame"
      failures=$((failures + 1))
    fi
    mv "$shot" "$out/"
  done
done

# The level curve: the play bot's committed table (tools/level_curve.json) drawn as a chart.
if ! python3 "$here/../../tools/level_chart.py" "$here/../../tools/level_curve.json" "$out/level-curve.svg"; then
  echo "FAIL: the level curve chart"
  failures=$((failures + 1))
fi

write_index
echo "gallery: $count screens in $out/index.html, $failures failures"
[ "$failures" -eq 0 ] && [ "$count" -gt 0 ]
