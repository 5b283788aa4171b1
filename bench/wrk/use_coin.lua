-- Durable coin spends of 1 coin, each with its own Idempotency-Key.
local user = os.getenv("KELVRA_BENCH_USER") or "benchuser"
local cookie = os.getenv("KELVRA_BENCH_COOKIE") or ""
local threads = 0
local body = "field=" .. user .. "%2C1%2CBuyBoost_Bomb&action=UseCoin"

function setup(thread)
  threads = threads + 1
  thread:set("tid", threads)
end

function init(args)
  counter = 0
  run = tostring(os.time())
end

function request()
  counter = counter + 1
  local headers = {
    ["Content-Type"] = "application/x-www-form-urlencoded",
    ["Cookie"] = cookie,
    ["Idempotency-Key"] = "bench-" .. run .. "-" .. tid .. "-" .. counter,
  }
  return wrk.format("POST", "/Game/KelvraMatch/Transaction.php", headers, body)
end

function response(status, headers, resp_body)
  if status ~= 200 or string.sub(resp_body, 1, 5) ~= "true|" then
    errors = (errors or 0) + 1
  end
end
