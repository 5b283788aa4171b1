#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "server/console/ConsoleHttp.h"
#include "server/console/ConsolePages.h"
#include "server/console/LevelsPage.h"
#include "server/core/Clock.h"
#include "server/service/Security.h"
#include "server/store/Database.h"

namespace kelvra::server {
class Metrics;
class MetricsHistory;
class RequestStats;
class ResultCounts;
}

namespace kelvra::server::console {

// The operator console: sign-in with an operator account, the players, their ledgers and
// bans, the tournaments and their leaderboards, the server's status and the audit log.
// Pages are rendered on the server; every form that changes something carries a token
// bound to the operator's session, and every change is written to the audit log in the
// same transaction as the change itself.
class Console {
 public:
  struct Settings {
    int64_t sessionLifetimeSec = 12 * 3600;
    int signInAttemptsPerMinute = 10;  // per client address; 0 turns the limit off
  };

  // Writes go through the game server's single writer; reads use connections of their own.
  Console(std::string dbPath, Writer& writer, std::shared_ptr<const Clock> clock, const RequestStats* stats,
          Settings settings);
  Response Handle(const Request& request);
  // The level results taken and refused, shown on the status page when given.
  void ShowResults(const ResultCounts* results) { results_ = results; }
  // GET /metrics writes these out (no sign-in: the listener is the operators' own), and the
  // status page draws the last hour of the history.
  void ShowMetrics(const Metrics* metrics, const MetricsHistory* history) {
    metrics_ = metrics;
    history_ = history;
  }

  // The shipped campaign levels an operator may set as a day's challenge.
  void SetCampaignLevels(int64_t levels) { campaignLevels_ = levels; }

  static constexpr const char* kSessionCookie = "kelvra_console";
  static constexpr const char* kSignInCookie = "kelvra_console_signin";

 private:
  struct Session {
    std::string operatorName;
    std::string tokenHash;
    std::string csrf;
  };
  using Form = std::map<std::string, std::string>;

  Response Route(const Request& request);
  std::optional<Session> SessionOf(const Request& request);
  Response SignInPage(const Request& request, const std::string& username, const std::string& notice,
                      int status);
  Response SignIn(const Request& request, const Form& form);
  Response SignOut(const Request& request, const Session& session);
  Response Players(const Request& request, const Session& session, const Form& query);
  Response Player(const Request& request, const Session& session, const std::string& name, const Form& query,
                  const CoinForm& coinForm, const std::string& problem);
  Response MoveCoins(const Request& request, const Session& session, const Form& form);
  Response Ban(const Request& request, const Session& session, const Form& form);
  Response Tournaments(const Request& request, const Session& session, const TournamentDraft& draft,
                       const std::string& notice, bool noticeIsError, int status);
  Response AddTournament(const Request& request, const Session& session, const Form& form);
  Response Tournament(const Request& request, const Session& session, const Form& query);
  Response Levels(const Session& session, const DailyDraft& draft, const std::string& notice, bool noticeIsError,
                  int status);
  Response SetDaily(const Request& request, const Session& session, const Form& form);
  Response Status(const Session& session);
  Response Audit(const Session& session, const Form& query);
  Response Page(const Session& session, const std::string& title, const std::string& section,
                const std::string& content, const std::string& notice = "", bool noticeIsError = false,
                int status = 200);
  Response Message(int status, const std::string& heading, const std::string& text);
  // A Set-Cookie value: HttpOnly and SameSite=Strict always; Max-Age 0 removes the cookie.
  static std::string Cookie(const char* name, const std::string& value, const char* path, int64_t maxAgeSec);
  // Runs a change and its audit line in one transaction; returns "ok" or the job's refusal.
  std::string Change(std::function<std::string(Db&)> job);

  std::string dbPath_;
  Writer& writer_;
  ReaderPool readers_;
  std::shared_ptr<const Clock> clock_;
  const RequestStats* stats_;
  const ResultCounts* results_ = nullptr;
  const Metrics* metrics_ = nullptr;
  const MetricsHistory* history_ = nullptr;
  Settings settings_;
  Passwords passwords_;
  RateLimiter signInLimiter_;
  int64_t startedAtSec_;
  int64_t campaignLevels_ = 0;
};

}  // namespace kelvra::server::console
