#include "server/routes/Routes.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <unordered_map>

#include "server/Server.h"
#include "server/core/Log.h"
#include "server/core/Text.h"
#include "server/core/TimeText.h"
#include "server/http/FormDecoder.h"
#include "server/http/StaticFiles.h"
#include "server/service/Validation.h"

namespace kelvra::server {

namespace {
constexpr const char* kBase = "/Game/KelvraMatch/";
constexpr const char* kCookie = "kelvra_session";
constexpr size_t kMaxFieldBytes = 8192;
constexpr size_t kMaxPlayLogBytes = 32768;  // the "log" field of a result: a level's play log
constexpr const char* kText = "text/plain; charset=utf-8";

struct Form {
  FormFields fields;
  bool ok = false;
  bool tooLarge = false;
  const std::string& Get(const char* name) const {
    static const std::string empty;
    auto it = fields.find(name);
    return it == fields.end() ? empty : it->second;
  }
};

Form ReadForm(const HttpRequest& req) {
  Form form;
  const std::string* type = req.Header("Content-Type");
  std::optional<FormFields> decoded;
  if (type && type->size() >= 19 &&
      EqualsIgnoringCase(std::string_view(*type).substr(0, 19), "multipart/form-data"))
    decoded = DecodeMultipartForm(req.body, *type);
  else
    decoded = DecodeUrlEncodedForm(req.body);
  if (!decoded) return form;
  form.fields = std::move(*decoded);
  for (const auto& [name, value] : form.fields)
    if (value.size() > (name == "log" ? kMaxPlayLogBytes : kMaxFieldBytes)) {
      form.tooLarge = true;
      return form;
    }
  form.ok = true;
  return form;
}

void Reply(HttpResponse& res, const std::string& text) { res.SetText(200, text, kText); }

// One POST endpoint: how it words a refusal of the request itself, and what it does.
struct Endpoint {
  char separator;         // of its reply lines
  const char* malformed;  // nullptr: "false<sep>Malformed request"
  bool withSession;
  std::function<bool(const Form&)> onlyReads;  // empty: every request may write
  std::function<void(const Form&, const Caller&, HttpResponse&)> run;
};

std::function<bool(const Form&)> ActionIn(std::vector<std::string> actions) {
  return [actions = std::move(actions)](const Form& form) {
    return std::find(actions.begin(), actions.end(), form.Get("action")) != actions.end();
  };
}

std::string_view RawPath(const HttpRequest& req) {
  return std::string_view(req.target).substr(0, req.target.find('?'));
}

bool IsSelect(const Form& form) {
  std::string_view sql = form.Get("sqlCommand");
  while (!sql.empty() && (sql.front() == ' ' || sql.front() == '\t' || sql.front() == '\n'))
    sql.remove_prefix(1);
  return sql.size() >= 6 && EqualsIgnoringCase(sql.substr(0, 6), "select");
}

class GameRoutes {
 public:
  GameRoutes(Services& services, Log& log, const ServerOptions& options)
      : services_(services), log_(log), options_(options) {
    if (!options_.webRoot.empty())
      webFiles_ = std::make_unique<StaticFiles>(StaticFiles::Options{options_.webRoot});
    Add("KelvraAPI.php", '|', nullptr, false,
        [this](const Form& form, const Caller& caller, HttpResponse& res) {
          const std::string& action = form.Get("action");
          if (action == "register") return Reply(res, services_.Register(form.Get("field"), caller));
          if (action == "login" || action == "session") {
            LoginOutcome out = action == "login" ? services_.Login(form.Get("field"), caller)
                                                 : services_.ResumeSession(caller);
            res.SetHeader("Cache-Control", "no-store");
            if (!out.sessionToken.empty())
              SetSessionCookie(res, out.sessionToken, options_.settings.sessionLifetimeSec);
            else if (action == "session" && !caller.sessionToken.empty())
              SetSessionCookie(res, "", 0);  // a cookie that no longer signs in is dropped
            return Reply(res, out.reply);
          }
          if (action == "logout") {
            res.SetHeader("Cache-Control", "no-store");
            // The cookie stays when the session could not be ended, so that a retry can.
            if (!services_.Logout(caller)) return Reply(res, "false|Sign-out failed, please try again.");
            SetSessionCookie(res, "", 0);
            return Reply(res, "true|Signed out.");
          }
          Reply(res, "false|Unknown action");
        });
    // The session is resolved by PlayerQuery: a row read checks it in the statement that reads.
    Add(
        "BasicQuery.php", '|', "error", false,
        [this](const Form& form, const Caller& caller, HttpResponse& res) {
          Reply(res, services_.PlayerQuery(form.Get("sqlCommand"), caller));
        },
        IsSelect);
    Add(
        "Campaign.php", '|', nullptr, true,
        [this](const Form& form, const Caller& caller, HttpResponse& res) {
          const std::string& action = form.Get("action");
          const std::string& data = form.Get("data");
          if (action == "GetCampaignLeaderboard") return Reply(res, services_.CampaignLeaderboard(data));
          if (action == "StartCampaignLevel") return Reply(res, services_.StartCampaignLevel(data, caller));
          if (action == "SaveCampaignLevel")
            return Reply(res, services_.SaveCampaignLevel(data, form.Get("log"), caller));
          if (action == "GetCampaignRun") return Reply(res, services_.CampaignRun(data));
          if (action == "GetDailyChallenge") return Reply(res, services_.GetDailyChallenge(data, caller));
          if (action == "StartDailyChallenge") return Reply(res, services_.StartDailyChallenge(data, caller));
          if (action == "SaveDailyChallenge")
            return Reply(res, services_.SaveDailyChallenge(data, form.Get("log"), caller));
          if (action == "GetDailyLeaderboard") return Reply(res, services_.DailyLeaderboard(data));
          Reply(res, "false|Unknown action");
        },
        ActionIn({"GetCampaignLeaderboard", "GetCampaignRun", "GetDailyLeaderboard"}));
    Add("Transaction.php", '|', nullptr, true,
        [this](const Form& form, const Caller& caller, HttpResponse& res) {
          const std::string& action = form.Get("action");
          if (action == "UseCoin") return Reply(res, services_.UseCoin(form.Get("field"), caller));
          if (action == "GooglePlay") return Reply(res, services_.StoreCredit(form.Get("field"), caller));
          Reply(res, "false|Unknown action");
        });
    Add(
        "Tournament.php", '|', nullptr, true,
        [this](const Form& form, const Caller& caller, HttpResponse& res) {
          const std::string& action = form.Get("action");
          const std::string& data = form.Get("data");
          if (action == "StartTournamentLevel") return Reply(res, services_.StartTournamentLevel(data, caller));
          if (action == "SaveTournament")
            return Reply(res, services_.SaveTournament(data, form.Get("log"), caller));
          if (action == "GetTournamentRun") return Reply(res, services_.TournamentRun(data));
          if (action == "SaveTournamentLifes") return Reply(res, services_.SaveTournamentLifes(data, caller));
          if (action == "GetTournamentData") return Reply(res, services_.GetTournamentData(data, caller));
          if (action == "GetTournamentLifes") return Reply(res, services_.GetTournamentLifes(data, caller));
          if (action == "IsAllowedPlayTournament")
            return Reply(res, services_.IsAllowedPlayTournament(data, caller));
          Reply(res, "false|Unknown action");
        },
        ActionIn({"GetTournamentData", "GetTournamentLifes", "IsAllowedPlayTournament", "GetTournamentRun"}));
    Add(
        "Admin.php", '#', nullptr, false,
        [this](const Form& form, const Caller&, HttpResponse& res) {
          const std::string& action = form.Get("action");
          const std::string& data = form.Get("data");
          if (action == "GetTournamentList") return Reply(res, services_.TournamentList());
          if (action == "GetLeaderboardAtPage")
            return Reply(res, services_.TournamentLeaderboard(data, false));
          if (action == "GetBotLeaderboard") return Reply(res, services_.TournamentLeaderboard(data, true));
          if (action == "GetWinnerList") return Reply(res, services_.WinnerList(data));
          if (action == "GetPlayerRank") return Reply(res, services_.TournamentRank(data));
          Reply(res, "false#Unknown action");
        },
        ActionIn({"GetTournamentList", "GetLeaderboardAtPage", "GetBotLeaderboard", "GetWinnerList",
                  "GetPlayerRank"}));
  }

  void operator()(const HttpRequest& req, HttpResponse& res) {
    std::string action;
    try {
      Route(req, res, action);
    } catch (const std::exception&) {
      res = HttpResponse{};
      res.SetText(500, "false|Internal error", "text/plain");
    }
    StampDate(res, services_);
    // One line per request; fields are never logged (they hold passwords), nor cookies.
    if (!log_.Enabled()) return;
    if (!action.empty()) action = " action=" + ForLog(action, 32);
    log_.Line(FormatTimeText(std::chrono::duration_cast<std::chrono::seconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count()) +
              " " + req.peerAddress + " " + req.method + " " + ForLog(req.Path(), 96) + action + " " +
              std::to_string(res.status) + " " +
              std::to_string(res.sharedBody ? res.sharedBody->size() : res.body.size()) + "B");
  }

  bool IsQuick(const HttpRequest& req) const {
    if (webFiles_ && webFiles_->Handles(RawPath(req))) return false;  // reads files
    if (req.method != "POST") return true;  // the configuration document, or not found
    auto it = endpoints_.find(req.Path());
    if (it == endpoints_.end()) return true;
    if (!it->second.onlyReads) return false;
    Form form = ReadForm(req);
    return !form.ok || it->second.onlyReads(form);  // a malformed form is refused at once
  }

 private:
  // The session cookie; an empty token with Max-Age 0 makes the browser forget it.
  void SetSessionCookie(HttpResponse& res, const std::string& token, int64_t maxAgeSec) const {
    std::string cookie = std::string(kCookie) + "=" + token + "; Path=" + kBase +
                         "; Max-Age=" + std::to_string(maxAgeSec) + "; HttpOnly; SameSite=Strict";
    if (options_.secureCookie) cookie += "; Secure";
    res.SetHeader("Set-Cookie", cookie);
  }

  void Add(const char* script, char separator, const char* malformed, bool withSession,
           std::function<void(const Form&, const Caller&, HttpResponse&)> run,
           std::function<bool(const Form&)> onlyReads = {}) {
    endpoints_.emplace(std::string(kBase) + script,
                       Endpoint{separator, malformed, withSession, std::move(onlyReads), std::move(run)});
  }

  void Route(const HttpRequest& req, HttpResponse& res, std::string& action) {
    if (webFiles_ && webFiles_->Handles(RawPath(req))) return webFiles_->Serve(req, res);
    const std::string path = req.Path();
    // GameConfigData.json: the document as a static file.
    if (path == std::string(kBase) + "GameConfigData.json" && (req.method == "GET" || req.method == "HEAD")) {
      res.SetText(200, services_.Config().documentText, "application/json");
      return StaticFiles::CompressIfAccepted(req, res);  // a few kilobytes on every start
    }
    auto it = endpoints_.find(path);
    if (it == endpoints_.end() || req.method != "POST") {
      res.status = 404;
      return;
    }
    const Endpoint& endpoint = it->second;
    const std::string sep(1, endpoint.separator);
    Caller caller;
    caller.address = req.peerAddress;
    if (const std::string* key = req.Header("Idempotency-Key")) {
      // A retry whose key cannot be kept would be charged again: refuse it outright.
      if (!IsIdempotencyKey(*key))
        return res.SetText(400, "false" + sep + "Invalid Idempotency-Key: 1 to 128 visible ASCII characters",
                           kText);
      caller.idempotencyKey = *key;
    }
    if (const std::string* receipt = req.Header("X-Store-Receipt")) caller.storeReceipt = *receipt;
    Form form = ReadForm(req);
    if (!form.ok) {
      if (endpoint.malformed) return Reply(res, endpoint.malformed);
      return Reply(res, "false" + sep + (form.tooLarge ? "Request too large" : "Malformed request"));
    }
    action = form.Get("action");
    if (const std::string* cookies = req.Header("Cookie"))
      if (auto token = FindCookie(*cookies, kCookie)) caller.sessionToken = std::move(*token);
    std::optional<ReaderPool::ReadTogether> together;
    if (endpoint.onlyReads && endpoint.onlyReads(form)) together.emplace(services_.Readers());
    if (endpoint.withSession && !caller.sessionToken.empty())
      caller.user = services_.ResolveSession(caller.sessionToken);
    endpoint.run(form, caller, res);
  }

  Services& services_;
  Log& log_;
  const ServerOptions& options_;
  std::unordered_map<std::string, Endpoint> endpoints_;
  std::unique_ptr<StaticFiles> webFiles_;  // the browser build at /play/, when there is one
};
}  // namespace

void StampDate(HttpResponse& res, const Services& services) {
  res.SetHeader("Date", FormatHttpDate(services.NowSec()));
}

GameRoutesHandlers MakeGameRoutes(Services& services, Log& log, const ServerOptions& options) {
  auto routes = std::make_shared<GameRoutes>(services, log, options);
  return {[routes](const HttpRequest& req, HttpResponse& res) { (*routes)(req, res); },
          [routes](const HttpRequest& req) { return routes->IsQuick(req); }};
}

}  // namespace kelvra::server
