#include "tournament/TournamentAPI.h"

#include <memory>
#include <utility>

#include "engine/core/Log.h"
#include "engine/io/HttpClient.h"
#include "online/ServiceWindows.h"

namespace KelvraMatch {

namespace {

// One call: the script, the action and data, the callback, and the idempotency key that every
// try carries. Retry sends the same context again.
struct TournamentRequest {
  bool admin = false;
  std::string action;
  std::string data;
  TournamentAPI::ConnectionResultCallback callback;
  std::string idempotencyKey = kelvra::NewIdempotencyKey();
  std::function<void()> retry;  // made on the first failure, reused afterwards
};

void Send(const std::shared_ptr<TournamentRequest>& req);

void Complete(const std::shared_ptr<TournamentRequest>& req, const kelvra::HttpResponse& response) {
  const std::string label = req->admin ? "RunAdminAPI: " : "RunClientAPI: ";
  if (response.Succeeded()) {
    kelvra::Log::Write(label + req->action + ", data: " + req->data);
    ConnectionResult result(response.body, req->admin ? '#' : '|');
    if (req->callback) req->callback(result);
    return;
  }
  const std::string what = "Connection error=> " + req->action + " {" + req->data + "}";
  if (req->admin) {
    kelvra::Log::Write(what);
  } else {
    kelvra::Log::Write((response.received ? std::to_string(response.status) : std::string()) + " " +
                       what);
  }
  if (req->callback) req->callback(ConnectionResult("false|Connection error", '|'));
  if (!req->retry) {
    std::weak_ptr<TournamentRequest> weak = req;
    req->retry = [weak] {
      if (auto again = weak.lock()) Send(again);
    };
  }
  online::ShowConnectionProblem("Connection Error", [req] { req->retry(); });
}

void Send(const std::shared_ptr<TournamentRequest>& req) {
  const std::string url =
      Connection::SERVER_URL() + (req->admin ? "Admin.php" : "Tournament.php");
  kelvra::HttpRequestOptions options;
  options.idempotencyKey = req->idempotencyKey;
  kelvra::HttpClient::Instance().Post(
      url, {{"action", req->action}, {"data", req->data}},
      [req](const kelvra::HttpResponse& response) { Complete(req, response); }, options);
}

void Start(bool admin, const char* action, const std::string& data,
           TournamentAPI::ConnectionResultCallback callback) {
  auto req = std::make_shared<TournamentRequest>();
  req->admin = admin;
  req->action = action;
  req->data = data;
  req->callback = std::move(callback);
  Send(req);
}

}  // namespace

const char* AdminAPIName(AdminAPI api) {
  switch (api) {
    case AdminAPI::GetLeaderboardAtPage: return "GetLeaderboardAtPage";
    case AdminAPI::GetBotLeaderboard: return "GetBotLeaderboard";
    case AdminAPI::GetTournamentList: return "GetTournamentList";
    case AdminAPI::GetWinnerList: return "GetWinnerList";
  }
  return "";
}

const char* ClientAPIName(ClientAPI api) {
  switch (api) {
    case ClientAPI::SaveTournament: return "SaveTournament";
    case ClientAPI::SaveTournamentLifes: return "SaveTournamentLifes";
    case ClientAPI::GetTournamentData: return "GetTournamentData";
    case ClientAPI::GetTournamentLifes: return "GetTournamentLifes";
    case ClientAPI::IsAllowedPlayTournament: return "IsAllowedPlayTournament";
  }
  return "";
}

void TournamentAPI::RunAdminAPI(AdminAPI api, const std::string& data,
                                ConnectionResultCallback callback) {
  Start(true, AdminAPIName(api), data, std::move(callback));
}

void TournamentAPI::RunClientAPI(ClientAPI api, const std::string& data,
                                 ConnectionResultCallback callback) {
  Start(false, ClientAPIName(api), data, std::move(callback));
}

}  // namespace KelvraMatch
