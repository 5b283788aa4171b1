#include "online/Connection.h"

#include <memory>
#include <utility>
#include <vector>

#include "engine/core/Log.h"
#include "engine/io/HttpClient.h"
#include "common/ReplyText.h"
#include "online/GameConfigData.h"
#include "online/ServiceWindows.h"

namespace KelvraMatch {

namespace {

constexpr const char* kConnectionProblem = "Connection problem!";

// One call of an operation: what to send, how to read the reply, and the idempotency key that
// every try of this call carries. Retry sends the same context again.
struct RequestContext {
  std::string path;                      // under SERVER_URL
  bool isGet = false;
  std::vector<kelvra::HttpField> fields;
  bool waitingScreen = false;
  std::string failureLog = "Connection error";
  std::function<void(const std::string& body)> onReply;
  // A reply body that fails this check is handled like a failed transfer (window, Retry).
  std::function<bool(const std::string& body)> acceptBody;
  std::string idempotencyKey = kelvra::NewIdempotencyKey();
  std::string storeReceipt;              // a store credit's proof of purchase
  std::function<void()> retry;           // made on the first failure, reused afterwards
};

void Send(const std::shared_ptr<RequestContext>& ctx);

void Complete(const std::shared_ptr<RequestContext>& ctx, const kelvra::HttpResponse& response) {
  if (!response.Succeeded() || (ctx->acceptBody && !ctx->acceptBody(response.body))) {
    kelvra::Log::Write(ctx->failureLog);
    if (!ctx->retry) {
      std::weak_ptr<RequestContext> weak = ctx;
      ctx->retry = [weak] {
        if (auto again = weak.lock()) Send(again);
      };
    }
    // The window's copy keeps the context alive for as long as Retry can be pressed.
    online::ShowConnectionProblem(kConnectionProblem, [ctx] { ctx->retry(); });
    if (ctx->waitingScreen) online::ShowWaitingScreen(false);
    return;
  }
  if (ctx->onReply) ctx->onReply(response.body);
  if (ctx->waitingScreen) online::ShowWaitingScreen(false);
}

void Send(const std::shared_ptr<RequestContext>& ctx) {
  if (ctx->waitingScreen) online::ShowWaitingScreen(true);
  const std::string url = Connection::SERVER_URL() + ctx->path;
  kelvra::HttpRequestOptions options;
  options.idempotencyKey = ctx->idempotencyKey;
  options.storeReceipt = ctx->storeReceipt;
  auto done = [ctx](const kelvra::HttpResponse& response) { Complete(ctx, response); };
  if (ctx->isGet) {
    kelvra::HttpClient::Instance().Get(url, std::move(done), options);
  } else {
    kelvra::HttpClient::Instance().Post(url, ctx->fields, std::move(done), options);
  }
}

std::shared_ptr<RequestContext> Post(std::string path, std::vector<kelvra::HttpField> fields) {
  auto ctx = std::make_shared<RequestContext>();
  ctx->path = std::move(path);
  ctx->fields = std::move(fields);
  return ctx;
}

}  // namespace

void Connection::RunBasicQuery(const std::string& query, StringCallback onSuccess) {
  auto ctx = Post("BasicQuery.php", {{"sqlCommand", query}});
  ctx->onReply = [onSuccess = std::move(onSuccess)](const std::string& body) {
    if (body == "error") {
      kelvra::Log::Write("sql error!");
      return;
    }
    if (onSuccess) onSuccess(body);
  };
  Send(ctx);
}

void Connection::RegisterNewUser(const std::string& username, const std::string& email,
                                 const std::string& password, ResultCallback registrationResult) {
  auto ctx = Post("KelvraAPI.php",
                  {{"field", username + "," + email + "," + password}, {"action", "register"}});
  ctx->onReply = [cb = std::move(registrationResult)](const std::string& body) {
    ConnectionResult result(body, '|');
    if (cb) cb(result);
  };
  Send(ctx);
}

void Connection::Login(const std::string& username, const std::string& password,
                       LoginSuccessCallback onSuccess, LoginFailedCallback onFailed) {
  auto ctx = Post("KelvraAPI.php", {{"field", username + "," + password}, {"action", "login"}});
  ctx->onReply = [onSuccess = std::move(onSuccess),
                  onFailed = std::move(onFailed)](const std::string& body) {
    LoginData data(body);
    kelvra::Log::Write(data.isLoginSuccessfully ? "Login: signed in" : "Login: refused");
    if (data.isLoginSuccessfully) {
      if (onSuccess) onSuccess(*data.user);
    } else if (onFailed) {
      onFailed(data);
    }
  };
  Send(ctx);
}

void Connection::Campaign(const std::string& action, const std::string& data,
                          ResultCallback onFinished) {
  auto ctx = Post("Campaign.php", {{"data", data}, {"action", action}});
  ctx->waitingScreen = true;
  ctx->failureLog = "Connection error => " + action + " ,data: " + data;
  ctx->onReply = [cb = std::move(onFinished)](const std::string& body) {
    ConnectionResult result(body, '|');
    if (cb) cb(result);
  };
  Send(ctx);
}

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
  auto ctx = Post("Transaction.php", {{"field", field}, {"action", TransactionTypeName(type)}});
  ctx->waitingScreen = true;
  ctx->storeReceipt = storeReceipt;
  ctx->onReply = [cb = std::move(onFinished)](const std::string& body) {
    kelvra::Log::Write("Transaction: " + LogExcerpt(body));
    TransactionResult result(body, '|');
    if (result.Succeeded()) onBalanceReported.Invoke(result.currentCoin.value_or(0));
    if (cb) cb(result);
  };
  Send(ctx);
}

void Connection::BuyCoin(const std::string& productId, TransactionCallback onFinished) {
  BuyCoin(productId, "", std::move(onFinished));
}

void Connection::BuyCoin(const std::string& productId, const std::string& storeReceipt,
                         TransactionCallback onFinished) {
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

void Connection::UseCoin(int amount, const std::string& description,
                         TransactionCallback onFinished) {
  Transaction(TransactionType::UseCoin,
              userName + "," + std::to_string(amount) + "," + description,
              std::move(onFinished));
}

void Connection::LoadGameConfig(ResultCallback onSucceed) {
  if (GameConfigData::config) return;
  auto ctx = std::make_shared<RequestContext>();
  ctx->path = "GameConfigData.json";
  ctx->isGet = true;
  // A body that is no JSON object (an error page, a cut-off transfer) would leave the run without
  // shop, boosts and version gate: it counts as a failed download, so Retry can fetch it again.
  // The document is read once, here; the reply handler only installs it.
  auto parsed = std::make_shared<std::shared_ptr<GameConfigData>>();
  ctx->acceptBody = [parsed](const std::string& body) {
    *parsed = GameConfigData::Parse(body);
    return *parsed != nullptr;
  };
  ctx->onReply = [parsed, cb = std::move(onSucceed)](const std::string&) {
    GameConfigData::config = std::move(*parsed);
    if (onConfigLoaded) onConfigLoaded();
    if (cb) cb(ConnectionResult("true|Loaded successfully", '|'));
  };
  Send(ctx);
}

}  // namespace KelvraMatch
