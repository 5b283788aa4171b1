-- Read of the signed-in player's row, with the session cookie from the environment.
local user = os.getenv("KELVRA_BENCH_USER") or "benchuser"
wrk.method = "POST"
wrk.path = "/Game/KelvraMatch/BasicQuery.php"
wrk.headers["Content-Type"] = "application/x-www-form-urlencoded"
wrk.headers["Cookie"] = os.getenv("KELVRA_BENCH_COOKIE") or ""
wrk.body = "sqlCommand=SELECT%20*%20FROM%20playerData%20WHERE%20username%20%3D%20%27" .. user .. "%27"
