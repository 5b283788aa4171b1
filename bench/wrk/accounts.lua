-- Durable spends of 1 coin (each with its own Idempotency-Key) or player-row reads, over many
-- accounts: the file KELVRA_BENCH_ACCOUNTS holds one "name cookie" line per account, and each
-- request takes the next account, so every connection (and every process behind a proxy)
-- works on all of them. KELVRA_BENCH_MODE is "coin" (the default) or "row".
local mode = os.getenv("KELVRA_BENCH_MODE") or "coin"
local threads = 0

function setup(thread)
  threads = threads + 1
  thread:set("tid", threads)
end

function init(args)
  names, cookies = {}, {}
  for line in io.lines(os.getenv("KELVRA_BENCH_ACCOUNTS")) do
    local name, cookie = line:match("^(%S+) (%S+)$")
    names[#names + 1] = name
    cookies[#cookies + 1] = cookie
  end
  counter = 0
  run = tostring(os.time())
end

function request()
  counter = counter + 1
  local i = (counter + tid * 17) % #names + 1
  local headers = {["Content-Type"] = "application/x-www-form-urlencoded", ["Cookie"] = cookies[i]}
  if mode == "row" then
    return wrk.format("POST", "/Game/KelvraMatch/BasicQuery.php", headers,
      "sqlCommand=SELECT%20*%20FROM%20playerData%20WHERE%20username%20%3D%20%27" .. names[i] .. "%27")
  end
  headers["Idempotency-Key"] = "bench-" .. run .. "-" .. tid .. "-" .. counter
  return wrk.format("POST", "/Game/KelvraMatch/Transaction.php", headers,
    "field=" .. names[i] .. "%2C1%2CBuyBoost_Bomb&action=UseCoin")
end

function response(status, headers, body)
  if status ~= 200 or (mode == "coin" and string.sub(body, 1, 5) ~= "true|") then
    errors = (errors or 0) + 1
  end
end

function done(summary, latency, requests)
  io.write(string.format("refused or failed: %d\n", errors or 0))
end
