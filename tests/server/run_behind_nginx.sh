#!/usr/bin/env bash
# Three kelvra-server processes on one PostgreSQL database behind nginx, configured as the
# server README shows (plain HTTP here instead of TLS): requests spread over all three, every
# retried spend is charged once whichever process it lands on, the client's address reaches the
# servers through X-Forwarded-For, and a sign-out on one process ends the session on all.
#   run_behind_nginx.sh path/to/kelvra-server
# Needs nginx and KELVRA_TEST_POSTGRES (the libpq parameters of a cluster); skips without them.
set -euo pipefail
server=$1
. "$(dirname "$0")/../support/local_server.sh"
nginx=$(command -v nginx || echo /usr/sbin/nginx)
[ -x "$nginx" ] || { echo "SKIP: nginx is not installed"; exit 77; }
[ -n "${KELVRA_TEST_POSTGRES:-}" ] || { echo "SKIP: KELVRA_TEST_POSTGRES names no PostgreSQL cluster"; exit 77; }

work=$(mktemp -d)
chmod 755 "$work"  # nginx's workers may run as another user
pids=()
nginx_pid=""
cleanup() {
  [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null && wait "$nginx_pid" 2>/dev/null
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; wait "$p" 2>/dev/null; done
  psql -q "$admin_db" -c "DROP DATABASE IF EXISTS $dbname" >/dev/null 2>&1 || true
  rm -rf "$work"
}
dbname="kelvra_nginx_$$"
admin_db="postgresql:///postgres?$KELVRA_TEST_POSTGRES"
trap cleanup EXIT
fail() { echo "FAIL: $*"; for f in "$work"/server*.log "$work"/error.log; do [ -f "$f" ] && { echo "--- $f"; tail -n 20 "$f"; }; done; exit 1; }

psql -q "$admin_db" -c "CREATE DATABASE $dbname" >/dev/null
db="postgresql:///$dbname?$KELVRA_TEST_POSTGRES"

ports=()
for i in 1 2 3; do
  "$server" serve --listen 127.0.0.1:0 --db "$db" --hash min --trusted-proxy 127.0.0.1 --write-limit 0 >"$work/server$i.log" 2>&1 &
  pids+=($!)
  port=$(listening_port "$work/server$i.log" "${pids[-1]}")
  [ -n "$port" ] || fail "server $i did not start"
  ports+=("$port")
done

front=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
cat >"$work/nginx.conf" <<EOF
worker_processes 1;
pid $work/nginx.pid;
error_log $work/error.log;
events {}
http {
    access_log off;
    client_body_temp_path $work/body;
    proxy_temp_path $work/proxy;
    upstream kelvra {
        server 127.0.0.1:${ports[0]};
        server 127.0.0.1:${ports[1]};
        server 127.0.0.1:${ports[2]};
        keepalive 64;
    }
    server {
        listen 127.0.0.1:$front;
        location /Game/KelvraMatch/ {
            proxy_pass http://kelvra;
            proxy_http_version 1.1;
            proxy_set_header Connection "";
            proxy_set_header X-Forwarded-For \$remote_addr;
            proxy_next_upstream error timeout;
        }
    }
}
EOF
"$nginx" -p "$work" -c "$work/nginx.conf" -g 'daemon off;' 2>"$work/nginx.out" &
nginx_pid=$!
api="http://127.0.0.1:$front/Game/KelvraMatch"
for _ in $(seq 1 100); do
  curl -s -o /dev/null "$api/GameConfigData.json" && break
  kill -0 "$nginx_pid" 2>/dev/null || fail "nginx did not start: $(cat "$work/nginx.out")"
  sleep 0.1
done

# The player's requests leave from another loopback address than nginx's own, so the servers'
# logs show whether they took the client's address from the proxy.
post() { curl -sS --interface 127.0.0.7 -b "$work/jar" -c "$work/jar" "$@"; }
reply=$(post --data-urlencode "field=nginxuser,nginx@example.com,nginxpass1" -d action=register "$api/KelvraAPI.php")
[[ "$reply" == "true|Registration successful!"* ]] || fail "registration through nginx: $reply"
"$server" coins grant --db "$db" --username nginxuser --amount 1000 >/dev/null
post --data-urlencode "field=nginxuser,nginxpass1" -d action=login "$api/KelvraAPI.php" | grep -q '^true' ||
  fail "sign-in through nginx"

# (The servers run without the per-account write budget: the spends below come far faster than
# a player's.) Thirty spends of 2 coins, each sent three times with one key: nginx hands each try to the
# next process, so every key is answered by all three.
for n in $(seq 1 30); do
  first=""
  for try in 1 2 3; do
    reply=$(post -H "Idempotency-Key: nginx-spend-$n" --data-urlencode "field=nginxuser,2,BuyBoost_Bomb" -d action=UseCoin \
      "$api/Transaction.php")
    [ "$try" = 1 ] && first=$reply
    [ "$reply" = "$first" ] || fail "spend $n try $try answered '$reply', the first try '$first'"
  done
  [ "$first" = "true|Transaction successful|$((1000 - 2 * n))" ] || fail "spend $n answered '$first'"
done
row=$(post --data-urlencode "sqlCommand=SELECT * FROM playerData WHERE username = 'nginxuser'" "$api/BasicQuery.php")
[ "$(sed -n 2p <<<"$row")" = 940 ] || fail "balance after 30 spends: $row"
# One ledger line per key, and the ledger adds up to the balance.
ledger=$(psql -tA "$db" -c "SELECT COUNT(*) FILTER (WHERE change < 0), SUM(change) FROM ledger WHERE username = 'nginxuser'")
[ "$ledger" = "30|940" ] || fail "ledger: $ledger (spend lines|sum), expected 30|940"

for i in 1 2 3; do
  grep -q "127.0.0.7" "$work/server$i.log" || fail "server $i logged no request from the player's address"
  ! grep -q "Transaction.php" "$work/server$i.log" && fail "server $i answered no spend"
done

# Signed out on one process, the session is refused by all three.
cp "$work/jar" "$work/jar.ended"
post -d action=logout "$api/KelvraAPI.php" >/dev/null
for try in 1 2 3; do
  reply=$(curl -sS -b "$work/jar.ended" --data-urlencode "sqlCommand=SELECT * FROM playerData WHERE username = 'nginxuser'" \
    "$api/BasicQuery.php")
  grep -q 940 <<<"$reply" && fail "a signed-out session still read the row (try $try): $reply"
done
echo "PASS: three processes behind nginx"
