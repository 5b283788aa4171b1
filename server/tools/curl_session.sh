#!/usr/bin/env bash
# A scripted session against a running kelvra-server, with curl and a cookie jar, as the game
# talks to it: register, sign in, read and write the player row, spend and be refused coins,
# enter a seeded tournament and page its leaderboard, start a level, and show that injected SQL
# and a result the server has not replayed change nothing.
#   server/tools/curl_session.sh [http://127.0.0.1:8787] [user name]
# Run "kelvra-server seed-demo" once beforehand so that the tournament "sprint-1" exists. Life and
# grant times are UTC, as the game writes them (the server refuses times ahead of its clock).
set -euo pipefail
base="${1:-http://127.0.0.1:8787}/Game/KelvraMatch"
user="${2:-player$RANDOM}"
jar="$(mktemp)"
trap 'rm -f "$jar"' EXIT
post() {  # post SCRIPT FIELD=VALUE...
  local script="$1"; shift
  local args=()
  for f in "$@"; do args+=(--data-urlencode "$f"); done
  curl -sS -b "$jar" -c "$jar" -H "Idempotency-Key: $(date +%s%N)-$RANDOM" "${args[@]}" "$base/$script"
  echo
}
step() { printf '\n== %s\n' "$*"; }

step "configuration document (first lines)"
curl -sS "$base/GameConfigData.json" | head -5
step "register $user";            post KelvraAPI.php "field=$user,$user@example.com,secret1" action=register
step "sign in";                   post KelvraAPI.php "field=$user,secret1" action=login
step "read the player row";       post BasicQuery.php "sqlCommand=SELECT * FROM playerData WHERE username = '$user'"
step "store boosts";              post BasicQuery.php "sqlCommand=UPDATE playerData SET boost = '1:3,12:1' WHERE username = '$user'"
step "store lives";               post BasicQuery.php "sqlCommand=UPDATE playerData SET lifes = 4, lastChangedLife = '$(date -u +'%d/%m/%Y %H:%M:%S')' WHERE username = '$user'"
step "store unlimited play";      post BasicQuery.php "sqlCommand=UPDATE playerData SET unlimitedTime = '$(date -u +'%d/%m/%Y %H:%M:%S'),30' WHERE username = '$user'"
step "injected SQL is refused";   post BasicQuery.php "sqlCommand=UPDATE playerData SET coin = 99999 WHERE username = '$user'"
post BasicQuery.php "sqlCommand=SELECT * FROM playerData WHERE username = '$user' OR '1'='1'"
post BasicQuery.php "sqlCommand=UPDATE playerData SET boost = '1:1'' WHERE username = ''$user' WHERE username = '$user'"
step "spend 25 coins with none";  post Transaction.php "field=$user,25,BuyLife" action=UseCoin
step "buy the small coin pack";   post Transaction.php "field=$user,100,com.kelvra.match.coins_small" action=GooglePlay
step "spend 25 coins";            post Transaction.php "field=$user,25,BuyLife" action=UseCoin
step "the row again";             post BasicQuery.php "sqlCommand=SELECT * FROM playerData WHERE username = '$user'"
step "tournament list";           post Admin.php action=GetTournamentList data=
step "may I play sprint-1?";      post Tournament.php action=IsAllowedPlayTournament "data=$user,sprint-1"
step "pay the entry (cost 0)";    post Transaction.php "field=$user,0,Tournament_sprint-1" action=UseCoin
step "enter";                     post Tournament.php action=SaveTournament "data=$user,sprint-1"
step "my tournaments";            post Tournament.php action=GetTournamentData "data=$user"
step "leaderboard page 1";        post Admin.php action=GetLeaderboardAtPage "data=sprint-1,1"
levels="$(dirname "$0")/../../assets/Levels"
step "start campaign level 1";    attempt="$(post Campaign.php "data=$user,1,$(sha256sum "$levels/1.txt" | cut -d' ' -f1)" action=StartCampaignLevel)"
echo "$attempt"
step "a win without its play log is refused"
post Campaign.php "data=$user,1,3,$(echo "$attempt" | cut -d'|' -f2),1000" action=SaveCampaignLevel
step "campaign leaderboard";      post Campaign.php data=1 action=GetCampaignLeaderboard
