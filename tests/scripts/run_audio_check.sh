#!/usr/bin/env bash
# Sound a player would hear, proven with SDL's file audio driver ("disk"): the program plays
# campaign level 1 in a virtual display and its mixed output is written to a raw file.
#   - "Sound" on, "Music" off: a chain clear writes audio; the same seconds without a move are
#     silent (so the audio is the chain's);
#   - "Sound" off: the chain writes nothing;
#   - "Music" on and "Sound" off: the level's music is heard on its own switch.
# The switches are set through the program's own preference store by a first headless run.
# Usage: run_audio_check.sh KELVRA_MATCH AUDIO_CHECK WORK_DIR
set -u
game=$(readlink -f "$1") check=$(readlink -f "$2") work=$(readlink -m "$3")
here=$(cd "$(dirname "$0")" && pwd)
# A virtual display of the session's own; the game's status comes back (not the server's).
display="$here/../support/in_display.sh"
rm -rf "$work" && mkdir -p "$work"
failures=0

# session NAME SOUND MUSIC SCRIPT EXPECT [LAST_SECONDS]
session() {
  local name=$1 sound=$2 music=$3 script=$4 expect=$5 last=${6:-0}
  local data="$work/$name/data"
  mkdir -p "$data"
  printf 'frames 2\npref Sound %s\npref Music %s\nquit\n' "$sound" "$music" >"$work/$name/switches.txt"
  (cd "$work/$name" && SDL_AUDIODRIVER=dummy "$game" --headless --level 1 --seed 3 --data-dir "$data" \
     --server http://127.0.0.1:9 --script "$work/$name/switches.txt") >"$work/$name/switches.log" 2>&1
  if ! (cd "$work/$name" && SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/$name/out.raw" \
        "$display" -s "-screen 0 720x1280x24" -- "$game" --level 1 --seed 3 --data-dir "$data" \
        --server http://127.0.0.1:9 --script "$here/$script") >"$work/$name/game.log" 2>&1; then
    echo "FAIL: $name: the session failed"; tail -n 20 "$work/$name/game.log"
    failures=$((failures + 1))
    return
  fi
  if ! grep -q "Audio: playing through disk" "$work/$name/game.log"; then
    echo "FAIL: $name: the disk audio driver was not used"; grep Audio "$work/$name/game.log"
    failures=$((failures + 1))
    return
  fi
  if "$check" "$work/$name/out.raw" "--$expect" --last "$last"; then
    echo "PASS: $name ($expect)"
  else
    echo "FAIL: $name: expected $expect"
    failures=$((failures + 1))
  fi
}

session chain-sound 1 0 audio_chain.txt sound 2
session idle-quiet 1 0 audio_idle.txt silence 2
session sound-off 0 0 audio_chain.txt silence
session music-on 0 1 audio_idle.txt sound

echo "$failures failures"
[ "$failures" -eq 0 ]
