#include "online/Connection.h"

#include <cctype>
#include <charconv>
#include <utility>
#include <vector>

#include "engine/core/Log.h"
#include "common/ReplyText.h"
#include "online/GameConfigData.h"
#include "online/ServiceRequest.h"

namespace KelvraMatch {

namespace {

// Covers what the form requests share. LoadGameConfig builds its request itself, being a GET
// without fields.
ServiceRequest Post(std::string path, std::vector<kelvra::HttpField> fields) {
  ServiceRequest req;
  req.path = std::move(path);
  req.fields = std::move(fields);
  return req;
}

}  // namespace

void Connection::RunBasicQuery(const std::string& query, StringCallback onSuccess) {
  RunBasicQuery(query, std::move(onSuccess), nullptr);
}

// onFailed gets true when the server answered "error" and false when the transport failed. A body
// other than exactly "error" goes to onSuccess unparsed.
void Connection::RunBasicQuery(const std::string& query, StringCallback onSuccess,
                               std::function<void(bool refused)> onFailed,
                               std::function<void()> wayOut) {
  auto req = Post("BasicQuery.php", {{"sqlCommand", query}});
  // onFailed is copied here, not moved, because the transport handler below needs it too.
  req.onReply = [onSuccess = std::move(onSuccess), onFailed](const std::string& body) {
    if (body == "error") {
      kelvra::Log::Write("sql error!");
      if (onFailed) onFailed(true);
      return;
    }
    if (onSuccess) onSuccess(body);
  };
  // Set only when there is a callback, so without one the request keeps its default handling of a
  // transport failure.
  if (onFailed) req.failure.onTransportFailure = [onFailed] { onFailed(false); };
  req.failure.wayOut = std::move(wayOut);
  SendServiceRequest(std::move(req));
}

void Connection::RegisterNewUser(const std::string& username, const std::string& email,
                                 const std::string& password, ResultCallback registrationResult) {
  auto req = Post("KelvraAPI.php",
                  {{"field", username + "," + email + "," + password}, {"action", "register"}});
  req.onReply = [cb = std::move(registrationResult)](const std::string& body) {
    // The callback runs for acceptance and refusal alike, so the caller has to look at the result.
    ConnectionResult result(body, '|');
    if (cb) cb(result);
  };
  SendServiceRequest(std::move(req));
}

namespace {

// Reads a sign-in's reply and hands the record or the refusal to the caller.
std::function<void(const std::string&)> SignInReply(Connection::LoginSuccessCallback onSuccess,
                                                    Connection::LoginFailedCallback onFailed) {
  return [onSuccess = std::move(onSuccess), onFailed = std::move(onFailed)](const std::string& body) {
    LoginData data(body);
    kelvra::Log::Trace(data.isLoginSuccessfully ? "Login: signed in" : "Login: refused");
    if (data.isLoginSuccessfully) {
      if (onSuccess) onSuccess(*data.user);
    } else if (onFailed) {
      onFailed(data);
    }
  };
}

}  // namespace

// Sends no name or password, only the action. The reply has the same form as a login's, so both
// share SignInReply.
void Connection::ResumeSession(LoginSuccessCallback onSuccess, LoginFailedCallback onFailed) {
  auto req = Post("KelvraAPI.php", {{"action", "session"}});
  req.onReply = SignInReply(std::move(onSuccess), std::move(onFailed));
  SendServiceRequest(std::move(req));
}

// done is called after a reply of either kind and after a transport failure, so signing out on
// this side doesn't depend on the server agreeing.
void Connection::Logout(std::function<void()> done) {
  auto req = Post("KelvraAPI.php", {{"action", "logout"}});
  req.failure.quiet = true;
  req.failure.logLine = "Logout: the server could not be told; signed out here only";
  // done is copied because the transport failure path below uses it as well.
  req.onReply = [done](const std::string& body) {
    kelvra::Log::Write(ConnectionResult(body, '|').Succeeded() ? "Logout: the server ended the session"
                                                               : "Logout: " + LogExcerpt(body));
    if (done) done();
  };
  req.failure.onTransportFailure = done;
  SendServiceRequest(std::move(req));
}

void Connection::Login(const std::string& username, const std::string& password,
                       LoginSuccessCallback onSuccess, LoginFailedCallback onFailed) {
  auto req = Post("KelvraAPI.php", {{"field", username + "," + password}, {"action", "login"}});
  req.onReply = SignInReply(std::move(onSuccess), std::move(onFailed));
  SendServiceRequest(std::move(req));
}

void Connection::Campaign(const std::string& action, const std::string& data,
                          ResultCallback onFinished) {
  auto req = Post("Campaign.php", {{"data", data}, {"action", action}});
  req.failure.waitingScreen = true;
  req.failure.logLine = "Connection error => " + action + " ,data: " + data;
  req.onReply = [cb = std::move(onFinished)](const std::string& body) {
    ConnectionResult result(body, '|');
    if (cb) cb(result);
  };
  SendServiceRequest(std::move(req));
}

void Connection::QuietCampaign(const std::string& action, const std::string& data, ResultCallback onFinished) {
  auto req = Post("Campaign.php", {{"data", data}, {"action", action}});
  req.failure.quiet = true;
  req.failure.logLine = "Connection error => " + action;
  req.failure.onTransportFailure = [cb = onFinished] {
    if (cb) cb(ConnectionResult("false|The server cannot be reached now", '|'));
  };
  req.onReply = [cb = std::move(onFinished)](const std::string& body) {
    if (cb) cb(ConnectionResult(body, '|'));
  };
  SendServiceRequest(std::move(req));
}

std::optional<LevelAttempt> ReadLevelAttempt(const ConnectionResult& reply) {
  if (!reply.Succeeded() || !reply.parameter) return std::nullopt;
  LevelAttempt attempt;
  attempt.id = reply.description;
  if (attempt.id.empty() || attempt.id.size() > 64) return std::nullopt;
  for (char c : attempt.id)
    if (!std::isalnum(static_cast<unsigned char>(c))) return std::nullopt;
  const std::string& seed = *reply.parameter;
  const auto [end, ec] = std::from_chars(seed.data(), seed.data() + seed.size(), attempt.seed);
  if (seed.empty() || ec != std::errc() || end != seed.data() + seed.size()) return std::nullopt;
  return attempt;
}

std::optional<RecordedRun> ReadRecordedRun(const ConnectionResult& reply) {
  if (!reply.Succeeded() || !reply.parameter || reply.description.empty()) return std::nullopt;
  const std::string& where = *reply.parameter;
  const std::size_t comma = where.find(',');
  if (comma == std::string::npos) return std::nullopt;
  RecordedRun run;
  run.playLog = reply.description;
  const char* first = where.data();
  const char* mid = first + comma;
  const char* last = first + where.size();
  const auto [levelEnd, levelEc] = std::from_chars(first, mid, run.level);
  const auto [seedEnd, seedEc] = std::from_chars(mid + 1, last, run.seed);
  if (levelEc != std::errc() || levelEnd != mid || run.level < 1 || seedEc != std::errc() || seedEnd != last ||
      mid + 1 == last)
    return std::nullopt;
  return run;
}

void Connection::GetCampaignRun(const std::string& playerName, ResultCallback onFinished) {
  Campaign("GetCampaignRun", playerName, std::move(onFinished));
}

void Connection::StartCampaignLevel(int level, const std::string& digest, ResultCallback onFinished) {
  Campaign("StartCampaignLevel", userName + "," + std::to_string(level) + "," + digest, std::move(onFinished));
}

void Connection::SaveCampaignLevel(int level, int star, const ResultProof& proof, ResultCallback onFinished) {
  const std::string data = userName + "," + std::to_string(level) + "," + std::to_string(star) + "," + proof.attemptId +
                           "," + std::to_string(proof.score);
  auto req = Post("Campaign.php", {{"data", data}, {"action", "SaveCampaignLevel"}, {"log", proof.playLog}});
  req.failure.waitingScreen = true;
  req.failure.logLine = "Connection error => SaveCampaignLevel ,data: " + data;
  req.onReply = [cb = std::move(onFinished)](const std::string& body) {
    ConnectionResult result(body, '|');
    if (cb) cb(result);
  };
  SendServiceRequest(std::move(req));
}

// The data is name, level and stars joined by commas, so level 12 with three stars ends in
// ",12,3".
void Connection::SaveCampaignLevel(int level, int star, ResultCallback onFinished) {
  Campaign("SaveCampaignLevel",
           userName + "," + std::to_string(level) + "," + std::to_string(star),
           std::move(onFinished));
}

void Connection::GetCampaignLeaderboard(int page, ResultCallback onFinished) {
  Campaign("GetCampaignLeaderboard", std::to_string(page), std::move(onFinished));
}

void Connection::Transaction(TransactionType type, const std::string& field,
                             TransactionCallback onFinished, const std::string& storeReceipt) {
  auto req = Post("Transaction.php", {{"field", field}, {"action", TransactionTypeName(type)}});
  req.failure.waitingScreen = true;
  req.storeReceipt = storeReceipt;
  req.onReply = [cb = std::move(onFinished)](const std::string& body) {
    kelvra::Log::Trace("Transaction: " + LogExcerpt(body));
    TransactionResult result(body, '|');
    if (result.Succeeded()) onBalanceReported.Invoke(result.currentCoin.value_or(0));
    if (cb) cb(result);
  };
  SendServiceRequest(std::move(req));
}

void Connection::BuyCoin(const std::string& productId, TransactionCallback onFinished) {
  BuyCoin(productId, "", std::move(onFinished));
}

void Connection::BuyCoin(const std::string& productId, const std::string& storeReceipt,
                         TransactionCallback onFinished) {
  // Stays 0 when no configuration is loaded or no entry has this product id. The first matching
  // entry counts.
  int amount = 0;
  if (GameConfigData::config) {
    for (const IAPSetting& iap : GameConfigData::config->iapSettings) {
      if (iap.id == productId) {
        amount = iap.coinAmount;
        break;
      }
    }
  }
  Transaction(TransactionType::GooglePlay,
              userName + "," + std::to_string(amount) + "," + productId,
              std::move(onFinished), storeReceipt);
}

// Uses the same three-part field as a purchase, with the description in the place of the product
// id.
void Connection::UseCoin(int amount, const std::string& description,
                         TransactionCallback onFinished) {
  Transaction(TransactionType::UseCoin,
              userName + "," + std::to_string(amount) + "," + description,
              std::move(onFinished));
}

void Connection::LoadGameConfig(ResultCallback onSucceed) {
  if (GameConfigData::config) return;
  ServiceRequest req;
  req.path = "GameConfigData.json";
  req.isGet = true;
  // A body that is no JSON object (an error page, a cut-off transfer) would leave the run without
  // shop, boosts and version gate: it counts as a failed download, so Retry can fetch it again.
  // The document is read once, here; the reply handler only installs it.
  auto parsed = std::make_shared<std::shared_ptr<GameConfigData>>();
  req.acceptBody = [parsed](const std::string& body) {
    *parsed = GameConfigData::Parse(body);
    return *parsed != nullptr;
  };
  req.failure.retryByItself = true;  // nothing goes on without it
  req.onReply = [parsed, cb = std::move(onSucceed)](const std::string&) {
    GameConfigData::config = std::move(*parsed);
    if (onConfigLoaded) onConfigLoaded();
    if (cb) cb(ConnectionResult("true|Loaded successfully", '|'));
  };
  SendServiceRequest(std::move(req));
}

}  // namespace KelvraMatch
