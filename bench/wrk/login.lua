-- Sign-in with the bench account (user and password from the environment).
local user = os.getenv("KELVRA_BENCH_USER") or "benchuser"
local pass = os.getenv("KELVRA_BENCH_PASS") or "benchpass1"
wrk.method = "POST"
wrk.path = "/Game/KelvraMatch/KelvraAPI.php"
wrk.headers["Content-Type"] = "application/x-www-form-urlencoded"
wrk.body = "field=" .. user .. "%2C" .. pass .. "&action=login"
