#include "tournament/TournamentAPI.h"

#include <utility>
#include <vector>

#include "engine/core/Log.h"
#include "online/ServiceRequest.h"

namespace KelvraMatch {

namespace {

void Start(bool admin, const char* action, const std::string& data,
           TournamentAPI::ConnectionResultCallback callback, std::function<void()> wayOut,
           std::vector<kelvra::HttpField> more = {}, bool callbackHearsFailures = true) {
  ServiceRequest req;
  req.path = admin ? "Admin.php" : "Tournament.php";
  req.fields = {{"action", action}, {"data", data}};
  for (auto& f : more) req.fields.push_back(std::move(f));
  const std::string label = admin ? "RunAdminAPI: " : "RunClientAPI: ";
  req.onReply = [label, action = std::string(action), data, admin, callback](const std::string& body) {
    kelvra::Log::Trace(label + action + ", data: " + data);
    ConnectionResult result(body, admin ? '#' : '|');
    if (callback) callback(result);
  };
  req.failure.windowText = "Connection Error";
  req.failure.logLine = std::string("Connection error=> ") + action + " {" + data + "}";
  req.failure.logStatus = !admin;
  if (callback && callbackHearsFailures)
    req.failure.onTransportFailure = [callback] {
      callback(ConnectionResult(std::string("false|") + TournamentAPI::kConnectionErrorText, '|'));
    };
  req.failure.wayOut = std::move(wayOut);
  // The list the main menu waits for: nothing to lose in asking again by itself.
  req.failure.retryByItself = admin && std::string(action) == "GetTournamentList";
  SendServiceRequest(std::move(req));
}

}  // namespace

const char* AdminAPIName(AdminAPI api) {
  switch (api) {
    case AdminAPI::GetLeaderboardAtPage: return "GetLeaderboardAtPage";
    case AdminAPI::GetBotLeaderboard: return "GetBotLeaderboard";
    case AdminAPI::GetTournamentList: return "GetTournamentList";
    case AdminAPI::GetWinnerList: return "GetWinnerList";
    case AdminAPI::GetPlayerRank: return "GetPlayerRank";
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
  Start(true, AdminAPIName(api), data, std::move(callback), nullptr);
}

void TournamentAPI::RunClientAPI(ClientAPI api, const std::string& data,
                                 ConnectionResultCallback callback) {
  Start(false, ClientAPIName(api), data, std::move(callback), nullptr);
}

void TournamentAPI::RunClientAPI(ClientAPI api, const std::string& data, ConnectionResultCallback callback,
                                 std::function<void()> wayOut) {
  Start(false, ClientAPIName(api), data, std::move(callback), std::move(wayOut));
}

void TournamentAPI::SaveWonLevel(const std::string& data, const ResultProof& proof, ConnectionResultCallback callback) {
  Start(false, ClientAPIName(ClientAPI::SaveTournament), data + "," + proof.attemptId + "," + std::to_string(proof.score),
        std::move(callback), nullptr, {{"log", proof.playLog}});
}

void TournamentAPI::GetTournamentRun(const std::string& tourId, const std::string& playerName,
                                     ConnectionResultCallback callback) {
  Start(false, "GetTournamentRun", tourId + "," + playerName, std::move(callback), nullptr, {}, false);
}

void TournamentAPI::StartTournamentLevel(const std::string& userName, const std::string& tourId, int level,
                                         const std::string& digest, ConnectionResultCallback callback) {
  // The level waits for the reply: only the server's own answer reaches the callback (the
  // connection-problem window's Retry asks again).
  Start(false, "StartTournamentLevel", userName + "," + tourId + "," + std::to_string(level) + "," + digest,
        std::move(callback), nullptr, {}, false);
}

}  // namespace KelvraMatch
