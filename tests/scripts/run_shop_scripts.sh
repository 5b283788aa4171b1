#!/usr/bin/env bash
# Plays the shop session through the real program in a virtual display against a freshly started
# game server that shares a store key with the sandbox store, and reads the balances back from
# the server's database after each step the session reports.
# Usage: run_shop_scripts.sh KELVRA_MATCH KELVRA_SERVER WORK_DIR
set -u
game=$(readlink -f "$1") server=$(readlink -f "$2") work=$(readlink -m "$3")
here=$(cd "$(dirname "$0")" && pwd)
# A virtual display of the session's own; the game's status comes back (not the server's).
display="$here/../support/in_display.sh"
. "$here/../support/local_server.sh"
command -v sqlite3 >/dev/null 2>&1 || { echo "FAIL: sqlite3 is not installed (scripts/setup.sh installs it)"; exit 1; }
rm -rf "$work" && mkdir -p "$work"
db="$work/kelvra.db"
key="$work/store.key"
head -c 32 /dev/urandom | od -An -tx1 | tr -d ' \n' >"$key"
log="$work/server.log"
start_server "$log" --db "$db" --hash min --quiet --store-key-file "$key"

echo marigold7 | "$server" user add --username shopper --email shopper@example.com --db "$db" >/dev/null || exit 1
# No campaign lives left: the grant must carry the level.
sqlite3 "$db" "UPDATE playerData SET lifes = 0, lastChangedLife = '$(date +'%d/%m/%Y %H:%M:%S')' WHERE username = 'shopper'"

mkdir -p "$work/shop_session" "$work/player"
if ! (cd "$work/shop_session" && SDL_AUDIODRIVER=dummy KELVRA_STORE_KEY=$(cat "$key") \
      "$display" -s "-screen 0 720x1280x24" -- "$game" --server "http://127.0.0.1:$port" \
      --data-dir "$work/player" --seed 5 --script "${SESSION:-$here/shop_session.txt}") >"$work/shop_session.log" 2>&1; then
  echo "FAIL: shop_session (log: $work/shop_session.log)"
  tail -n 30 "$work/shop_session.log"
  exit 1
fi
row=$(sqlite3 "$db" "SELECT coin || ' ' || boost || ' ' || lifes FROM playerData WHERE username = 'shopper'")
credits=$(sqlite3 "$db" "SELECT COUNT(*) FROM store_purchases WHERE username = 'shopper'")
echo "server row: $row; store purchases credited: $credits"
# 100 bought, 50 spent on three bombs; one default bomb + 3 bought - 1 used; the grant used up;
# still no campaign life spent.
coins=${row%% *}
[ "$coins" = 50 ] || { echo "FAIL: the server balance is $coins, not 50"; exit 1; }
case " $row " in *"3:3"*) ;; *) echo "FAIL: the boost text does not hold 3 bombs"; exit 1 ;; esac
case " $row " in *"10:"*) echo "FAIL: the grant was not spent"; exit 1 ;; esac
[ "${row##* }" = 0 ] || { echo "FAIL: the level took a life during the grant"; exit 1; }
[ "$credits" = 1 ] || { echo "FAIL: $credits store credits instead of 1"; exit 1; }
[ -s "$work/player/store_purchases.txt" ] && { echo "FAIL: a purchase stayed open at the store"; exit 1; }
echo "PASS: shop_session (screenshots in $work/shop_session)"

# The life shop, as the same player signed in again: 24 coins buy nothing, 25 fill both pools.
for coins in 24 25; do
  sqlite3 "$db" "UPDATE playerData SET coin = $coins, lifes = 2, lastChangedLife = '$(date +'%d/%m/%Y %H:%M:%S')' WHERE username = 'shopper'"
  name="life_refill_$coins"
  mkdir -p "$work/$name"
  if ! (cd "$work/$name" && SDL_AUDIODRIVER=dummy KELVRA_STORE_KEY=$(cat "$key") \
        "$display" -s "-screen 0 720x1280x24" -- "$game" --server "http://127.0.0.1:$port" \
        --data-dir "$work/player" --script "$here/shop_life_refill.txt") >"$work/$name.log" 2>&1; then
    echo "FAIL: $name (log: $work/$name.log)"
    tail -n 30 "$work/$name.log"
    exit 1
  fi
  row=$(sqlite3 "$db" "SELECT coin || ' ' || lifes FROM playerData WHERE username = 'shopper'")
  echo "$name: server row (coins lives) $row"
  if [ "$coins" = 24 ]; then expected="24 2"; else expected="0 5"; fi
  [ "$row" = "$expected" ] || { echo "FAIL: $name left $row, not $expected"; exit 1; }
done
echo "PASS: life refill (screenshots in $work/life_refill_24, $work/life_refill_25)"
