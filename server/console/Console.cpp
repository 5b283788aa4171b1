#include "server/console/Console.h"

#include <sodium.h>

#include <algorithm>
#include <filesystem>

#include "server/console/Html.h"
#include "server/core/Metrics.h"
#include "server/core/RequestStats.h"
#include "server/service/Replays.h"
#include "server/service/Services.h"
#include "server/core/Text.h"
#include "server/core/TimeText.h"
#include "server/http/FormDecoder.h"
#include "server/service/Validation.h"
#include "server/store/ConsoleStore.h"
#include "server/store/Store.h"

namespace kelvra::server::console {

namespace {
constexpr int64_t kPageSize = 20;
constexpr int64_t kAuditPageSize = 30;
constexpr int64_t kMaxCoins = 1'000'000'000;

bool IsToken(const std::string& t) {
  if (t.size() != 64) return false;
  for (char c : t)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// The form token of a session (or of a sign-in page): derived from the cookie's secret, so
// it is never stored and a page of another session cannot supply it.
std::string FormToken(const std::string& cookieToken) {
  static const char kPurpose[] = "kelvra console form token";
  unsigned char digest[32];
  crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(kPurpose),
                     sizeof kPurpose - 1, reinterpret_cast<const unsigned char*>(cookieToken.data()),
                     cookieToken.size());
  char hex[sizeof digest * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
  return hex;
}

bool SameToken(const std::string& a, const std::string& b) {
  return a.size() == b.size() && !a.empty() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string Get(const std::map<std::string, std::string>& form, const char* name) {
  auto it = form.find(name);
  return it == form.end() ? std::string() : it->second;
}

int64_t PageNumber(const std::map<std::string, std::string>& query) {
  return ParseInt(Get(query, "page"), 1, 1'000'000'000).value_or(1);
}

Paging MakePaging(const std::map<std::string, std::string>& query, int64_t total, int64_t pageSize,
                  std::string href) {
  Paging p;
  p.pageSize = pageSize;
  p.total = total;
  p.href = std::move(href);
  p.page = std::min(PageNumber(query), p.Pages());
  return p;
}

Response Redirect(const std::string& location) {
  Response r;
  r.status = 303;
  r.SetHeader("Location", location);
  return r;
}

Response Html(int status, std::string body) {
  Response r;
  r.status = status;
  r.SetHeader("Content-Type", "text/html; charset=utf-8");
  r.body = std::move(body);
  return r;
}

// A form posted from another site is refused even before its token is looked at.
bool IsCrossSite(const Request& req) {
  if (req.Header("sec-fetch-site") == "cross-site") return true;
  const std::string& origin = req.Header("origin");
  if (origin.empty()) return false;
  const std::string& host = req.Header("host");
  return origin != "http://" + host && origin != "https://" + host;
}

const char* Notice(const std::string& done) {
  if (done == "granted") return "The coins were granted and written to the ledger.";
  if (done == "taken") return "The coins were taken and written to the ledger.";
  if (done == "banned") return "The player is banned; their sessions have ended.";
  if (done == "unbanned") return "The ban was lifted.";
  if (done == "added") return "The tournament was added; players see it in the tournament list.";
  return "";
}
}  // namespace

Console::Console(std::string dbPath, Writer& writer, std::shared_ptr<const Clock> clock,
                 const RequestStats* stats, Settings settings)
    : dbPath_(std::move(dbPath)),
      writer_(writer),
      readers_(dbPath_, IsPostgresTarget(dbPath_) ? 4 : 0),
      clock_(std::move(clock)),
      stats_(stats),
      settings_(settings),
      passwords_(HashSetting::Strong(), 2),
      signInLimiter_(settings.signInAttemptsPerMinute, 60'000),
      startedAtSec_(clock_->NowSec()) {}

Response Console::Handle(const Request& req) {
  Response res;
  try {
    res = Route(req);
  } catch (...) {
    res = Message(500, "Something went wrong", "The request failed inside the server. Try again.");
  }
  // Pages hold player data: never cached, never framed, no scripts, nothing from elsewhere.
  res.SetHeader("Cache-Control", "no-store");
  res.SetHeader("Content-Security-Policy",
                "default-src 'none'; style-src 'self'; img-src 'self'; form-action 'self'; "
                "frame-ancestors 'none'; base-uri 'none'");
  res.SetHeader("X-Content-Type-Options", "nosniff");
  res.SetHeader("X-Frame-Options", "DENY");
  res.SetHeader("Referrer-Policy", "same-origin");
  return res;
}

Response Console::Route(const Request& req) {
  const std::string& path = req.path;
  bool get = req.method == "GET" || req.method == "HEAD";
  bool post = req.method == "POST";
  if (get && path == "/console.css") {
    Response r;
    r.SetHeader("Content-Type", "text/css; charset=utf-8");
    r.body = kStyleSheet;
    return r;
  }
  if (get && path == "/favicon.svg") {
    Response r;
    r.SetHeader("Content-Type", "image/svg+xml");
    r.body = kIcon;
    return r;
  }
  if (!get && !post) return Message(405, "Not allowed", "The console answers only GET and POST.");
  if (get && path == "/metrics" && metrics_) {
    Response r;
    r.SetHeader("Content-Type", "text/plain; version=0.0.4; charset=utf-8");
    r.SetHeader("Cache-Control", "no-store");
    r.body = metrics_->Text();
    return r;
  }

  auto query = DecodeUrlEncodedForm(req.query).value_or(Form{});
  Form form;
  if (post) {
    if (IsCrossSite(req)) return Message(403, "Refused", "The form did not come from this console.");
    auto decoded = DecodeUrlEncodedForm(req.body);
    if (!decoded) return Message(400, "Bad request", "The form could not be read.");
    form = std::move(*decoded);
  }

  std::optional<Session> session = SessionOf(req);
  if (path == "/login") {
    if (session) return Redirect("/players");
    if (get) return SignInPage(req, "", query.count("out") ? "You have signed out." : "", 200);
    return SignIn(req, form);
  }
  if (!session) {
    if (get) return Redirect("/login");
    return Message(403, "Sign in first", "Your session has ended. Sign in again, then repeat the change.");
  }
  if (post && !SameToken(Get(form, "csrf"), session->csrf))
    return Message(
        403, "Refused",
        "The form is out of date or did not come from this console. Reload the page and try again.");

  if (get) {
    if (path == "/") return Redirect("/players");
    if (path == "/players") return Players(req, *session, query);
    if (path == "/player") return Player(req, *session, Get(query, "name"), query, {}, "");
    if (path == "/tournaments") {
      TournamentDraft draft{"", "", "now", "now+7d", "1", "10", "0", "0", true};
      return Tournaments(req, *session, draft, Notice(Get(query, "done")), false, 200);
    }
    if (path == "/tournament") return Tournament(req, *session, query);
    if (path == "/levels")
      return Levels(*session, {"", ""}, Get(query, "done") == "set" ? "The day's level is set." : "", false, 200);
    if (path == "/status") return Status(*session);
    if (path == "/audit") return Audit(*session, query);
  } else {
    if (path == "/logout") return SignOut(req, *session);
    if (path == "/player/coins") return MoveCoins(req, *session, form);
    if (path == "/player/ban") return Ban(req, *session, form);
    if (path == "/tournaments") return AddTournament(req, *session, form);
    if (path == "/levels/daily") return SetDaily(req, *session, form);
  }
  return Page(*session, "Not found", "",
              MessageContent("Not found", "There is no such page.", "/players", "Players"), "", false, 404);
}

std::optional<Console::Session> Console::SessionOf(const Request& req) {
  auto it = req.cookies.find(kSessionCookie);
  if (it == req.cookies.end() || !IsToken(it->second)) return std::nullopt;
  std::string hash = HashToken(it->second);
  auto db = readers_.Take();
  auto name = store::FindOperatorSession(*db, hash, clock_->NowSec());
  if (!name) return std::nullopt;
  return Session{*name, hash, FormToken(it->second)};
}

std::string Console::Change(std::function<std::string(Db&)> job) {
  return writer_.Run(std::move(job), "failed");
}

Response Console::SignInPage(const Request& req, const std::string& username, const std::string& notice,
                             int status) {
  // The sign-in form carries a token like every other form, bound to a cookie of its own.
  auto it = req.cookies.find(kSignInCookie);
  std::string token = it != req.cookies.end() && IsToken(it->second) ? it->second : NewSessionToken();
  Response r = Html(status, SignInDocument(FormToken(token), username, notice, status != 200));
  r.SetHeader("Set-Cookie", Cookie(kSignInCookie, token, "/login", 3600));
  return r;
}

Response Console::SignIn(const Request& req, const Form& form) {
  auto cookie = req.cookies.find(kSignInCookie);
  if (cookie == req.cookies.end() || !IsToken(cookie->second) ||
      !SameToken(Get(form, "csrf"), FormToken(cookie->second)))
    return SignInPage(req, "", "The sign-in form was out of date. Please try again.", 403);
  std::string name = Get(form, "username"), password = Get(form, "password");
  if (!signInLimiter_.Allow(req.peer, clock_->NowMs()))
    return SignInPage(req, name, "Too many sign-in attempts. Wait a minute and try again.", 429);
  std::optional<store::Operator> op;
  if (!name.empty() && name.size() <= 64) {
    auto db = readers_.Take();
    op = store::FindOperator(*db, name);
  }
  bool ok = false;
  if (op)
    ok = passwords_.Verify(op->passwordHash, password);
  else
    passwords_.VerifyDummy(password);  // unknown names cost the same time
  if (!ok) {
    // In the audit log under the name as typed (shortened, and only if it is readable text).
    std::string typed = name.substr(0, 64);
    if (!IsValidUtf8(typed) || std::any_of(typed.begin(), typed.end(), [](char c) {
          return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
        }))
      typed = "(unreadable)";
    if (typed.empty()) typed = "(none)";
    int64_t now = clock_->NowSec();
    std::string peer = req.peer, why = op ? "wrong password" : "no such operator";
    Change([&](Db& db) {
      store::InsertAudit(db, {typed, "failed sign-in", "", why, peer, now});
      return std::string("ok");
    });
    return SignInPage(req, name, "Wrong operator name or password.", 401);
  }

  std::string token = NewSessionToken();
  std::string hash = HashToken(token);
  int64_t now = clock_->NowSec();
  std::string opName = op->username, peer = req.peer;
  int64_t expires = now + settings_.sessionLifetimeSec;
  if (Change([&](Db& db) {
        store::DeleteExpiredOperatorSessions(db, now);
        store::InsertOperatorSession(db, hash, opName, expires);
        store::InsertAudit(db, {opName, "sign in", "", "", peer, now});
        return std::string("ok");
      }) != "ok")
    return SignInPage(req, name, "Signing in failed. Try again.", 500);
  Response r = Redirect("/players");
  r.SetHeader("Set-Cookie", Cookie(kSessionCookie, token, "/", settings_.sessionLifetimeSec));
  r.SetHeader("Set-Cookie", Cookie(kSignInCookie, "", "/login", 0));
  return r;
}

Response Console::SignOut(const Request& req, const Session& s) {
  int64_t now = clock_->NowSec();
  std::string peer = req.peer;
  Change([&](Db& db) {
    store::DeleteOperatorSession(db, s.tokenHash);
    store::InsertAudit(db, {s.operatorName, "sign out", "", "", peer, now});
    return std::string("ok");
  });
  Response r = Redirect("/login?out=1");
  r.SetHeader("Set-Cookie", Cookie(kSessionCookie, "", "/", 0));
  return r;
}

std::string Console::Cookie(const char* name, const std::string& value, const char* path, int64_t maxAgeSec) {
  return std::string(name) + "=" + value + "; Path=" + path + "; Max-Age=" + std::to_string(maxAgeSec) +
         "; HttpOnly; SameSite=Strict";
}

Response Console::Page(const Session& s, const std::string& title, const std::string& section,
                       const std::string& content, const std::string& notice, bool noticeIsError,
                       int status) {
  return Html(status,
              PageDocument(Frame{title, section, s.operatorName, s.csrf, notice, noticeIsError}, content));
}

Response Console::Message(int status, const std::string& heading, const std::string& text) {
  // Shown without the navigation: the visitor may not be signed in.
  return Html(status,
              "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
              "content=\"width=device-width, initial-scale=1\"><title>" +
                  Escape(heading) +
                  " · Kelvra console</title><link rel=\"stylesheet\" href=\"/console.css\"></head><body>"
                  "<main class=\"signin\">" +
                  MessageContent(heading, text, "/players", "Back to the console") + "</main></body></html>");
}

Response Console::Players(const Request&, const Session& s, const Form& query) {
  std::string search = Get(query, "q");
  if (search.size() > 254) search.resize(254);
  auto db = readers_.Take();
  Paging paging = MakePaging(query, store::CountPlayers(*db, search), kPageSize,
                             "/players?" + (search.empty() ? "" : "q=" + UrlEncode(search) + "&"));
  auto rows = store::PlayerPage(*db, search, paging.Offset(), paging.pageSize);
  return Page(s, "Players", "players", PlayersContent(search, paging, rows));
}

Response Console::Player(const Request&, const Session& s, const std::string& name, const Form& query,
                         const CoinForm& coinForm, const std::string& problem) {
  auto db = readers_.Take();
  auto player = store::FindPlayerSummary(*db, name);
  if (!player)
    return Page(
        s, "No such player", "players",
        MessageContent("No such player", "There is no player named " + name + ".", "/players", "Players"), "",
        false, 404);
  Paging paging = MakePaging(query, store::LedgerCount(*db, player->username), kPageSize,
                             "/player?name=" + UrlEncode(player->username) + "&");
  auto ledger = store::LedgerPage(*db, player->username, paging.Offset(), paging.pageSize);
  std::string notice = problem.empty() ? Notice(Get(query, "done")) : problem;
  return Page(s, player->username, "players", PlayerContent(*player, paging, ledger, s.csrf, coinForm),
              notice, !problem.empty(), problem.empty() ? 200 : 400);
}

Response Console::MoveCoins(const Request& req, const Session& s, const Form& form) {
  std::string name = Get(form, "name"), direction = Get(form, "direction");
  CoinForm entered{Get(form, "amount"), Get(form, "reason")};
  auto amount = ParseInt(entered.amount, 1, kMaxCoins);
  if (direction != "grant" && direction != "take")
    return Player(req, s, name, {}, entered, "Choose Grant or Take.");
  if (!amount)
    return Player(req, s, name, {}, entered, "Coins must be a whole number from 1 to 1,000,000,000.");
  if (!IsSpendDescription(entered.reason))
    return Player(req, s, name, {}, entered, "The reason is required: up to 64 characters, without | or #.");
  int64_t change = direction == "grant" ? *amount : -*amount;
  int64_t now = clock_->NowSec();
  std::string reason = entered.reason, peer = req.peer;
  std::string outcome = Change([&](Db& db) {
    auto balance = store::MoveCoins(db, name, change, reason, now, "");
    if (!balance) throw Refusal{store::CoinBalance(db, name) ? "short" : "none"};
    store::InsertAudit(
        db, {s.operatorName, direction == "grant" ? "grant coins" : "take coins", name,
             Number(change, true) + " coins, " + reason + " (balance " + Number(*balance) + ")", peer, now});
    return std::string("ok");
  });
  if (outcome == "short")
    return Player(req, s, name, {}, entered, "The player has fewer coins than that; nothing was taken.");
  if (outcome != "ok") return Player(req, s, name, {}, entered, "The coins could not be moved. Try again.");
  return Redirect("/player?name=" + UrlEncode(name) + "&done=" + (change > 0 ? "granted" : "taken"));
}

Response Console::Ban(const Request& req, const Session& s, const Form& form) {
  std::string name = Get(form, "name"), action = Get(form, "action");
  if (action != "ban" && action != "unban") return Player(req, s, name, {}, {}, "Choose ban or unban.");
  bool ban = action == "ban";
  if (ban && Get(form, "confirm") != "1")
    return Player(req, s, name, {}, {}, "Tick the box to confirm the ban.");
  int64_t now = clock_->NowSec();
  std::string peer = req.peer;
  std::string outcome = Change([&](Db& db) {
    // The same change as the command line's user ban: the flag, and a ban ends the sessions.
    if (!store::SetBanned(db, name, ban)) throw Refusal{"none"};
    store::InsertAudit(db, {s.operatorName, action, name, ban ? "sessions ended" : "", peer, now});
    return std::string("ok");
  });
  if (outcome != "ok") return Player(req, s, name, {}, {}, "The ban could not be changed. Try again.");
  return Redirect("/player?name=" + UrlEncode(name) + "&done=" + (ban ? "banned" : "unbanned"));
}

Response Console::Tournaments(const Request&, const Session& s, const TournamentDraft& draft,
                              const std::string& notice, bool noticeIsError, int status) {
  std::vector<TournamentRow> rows;
  {
    auto db = readers_.Take();
    for (auto& t : store::ListTournaments(*db)) {
      int64_t players = store::TournamentRankCount(*db, t.id, false);
      rows.push_back(TournamentRow{std::move(t), players});
    }
  }
  return Page(s, "Tournaments", "tournaments", TournamentsContent(rows, clock_->NowSec(), s.csrf, draft),
              notice, noticeIsError, status);
}

Response Console::AddTournament(const Request& req, const Session& s, const Form& form) {
  TournamentDraft draft{Get(form, "id"),   Get(form, "name"),        Get(form, "start"),
                        Get(form, "end"),  Get(form, "start_level"), Get(form, "end_level"),
                        Get(form, "cost"), Get(form, "min_level"),   Get(form, "available") == "1"};
  int64_t now = clock_->NowSec();
  auto read = ReadTournamentDraft(draft, now, [](std::string_view field) -> std::string {
    if (field == "id") return "The id";
    if (field == "name") return "The name";
    if (field == "start") return "The start";
    if (field == "end") return "The end";
    if (field == "start-level") return "The first level";
    if (field == "end-level") return "The last level";
    if (field == "cost") return "The entry cost";
    return "The minimum campaign level";
  });
  if (auto* problem = std::get_if<std::string>(&read)) return Tournaments(req, s, draft, *problem, true, 400);
  store::Tournament t = std::get<store::Tournament>(read);
  std::string peer = req.peer;
  std::string outcome = Change([&](Db& db) {
    if (!store::InsertTournament(db, t)) throw Refusal{"exists"};
    store::InsertAudit(
        db, {s.operatorName, "add tournament", t.id,
             t.name + ", " + FormatTimeText(t.startAt) + " to " + FormatTimeText(t.endAt) + ", levels " +
                 std::to_string(t.startLevel) + "-" + std::to_string(t.endLevel) + ", cost " +
                 std::to_string(t.cost) + ", min level " + std::to_string(t.minCampaignLevel) +
                 (t.available ? "" : ", unavailable"),
             peer, now});
    return std::string("ok");
  });
  if (outcome == "exists")
    return Tournaments(req, s, draft, "A tournament with the id " + t.id + " already exists.", true, 409);
  if (outcome != "ok")
    return Tournaments(req, s, draft, "The tournament could not be added. Try again.", true, 500);
  return Redirect("/tournaments?done=added");
}

Response Console::Tournament(const Request&, const Session& s, const Form& query) {
  auto db = readers_.Take();
  auto t = store::FindTournament(*db, Get(query, "id"));
  if (!t)
    return Page(s, "No such tournament", "tournaments",
                MessageContent("No such tournament", "There is no tournament with that id.", "/tournaments",
                               "Tournaments"),
                "", false, 404);
  int64_t players = store::TournamentRankCount(*db, t->id, false);
  Paging paging = MakePaging(query, players, kPageSize, "/tournament?id=" + UrlEncode(t->id) + "&");
  auto ranks = store::TournamentRankPage(*db, t->id, paging.Offset(), paging.pageSize, false);
  return Page(s, t->name, "tournaments",
              TournamentContent(TournamentRow{*t, players}, clock_->NowSec(), paging, ranks));
}

Response Console::Levels(const Session& s, const DailyDraft& draft, const std::string& notice,
                         bool noticeIsError, int status) {
  LevelsFigures f;
  const int64_t now = clock_->NowSec();
  f.today = Services::UtcDayText(now);
  f.tomorrow = Services::UtcDayText(now + 24 * 3600);
  f.campaignLevels = campaignLevels_;
  {
    auto db = readers_.Take();
    f.todays = store::FindDailyChallenge(*db, f.today);
    f.tomorrows = store::FindDailyChallenge(*db, f.tomorrow);
    f.todaysPlayers = store::DailyRankCount(*db, f.today);
    f.campaign = store::ResultsPerLevel(*db, 0);
    f.tournament = store::ResultsPerLevel(*db, 1);
  }
  DailyDraft shown = draft;
  if (shown.day.empty()) shown.day = f.tomorrow;
  return Page(s, "Levels", "levels", LevelsContent(f, s.csrf, shown), notice, noticeIsError, status);
}

Response Console::SetDaily(const Request& req, const Session& s, const Form& form) {
  DailyDraft draft{Get(form, "day"), Get(form, "level")};
  auto level = ParseInt(draft.level, -1'000'000, 1'000'000);
  if (!level) return Levels(s, draft, "The level must be a whole number.", true, 400);
  const int64_t now = clock_->NowSec();
  const int64_t levels = campaignLevels_;
  std::string peer = req.peer, problem;
  std::string outcome = Change([&](Db& db) {
    if (auto p = Services::SetDailyLevel(db, draft.day, *level, levels, s.operatorName, now)) {
      problem = *p;
      throw Refusal{"refused"};
    }
    store::InsertAudit(db, {s.operatorName, "set daily level", draft.day, "level " + std::to_string(*level), peer,
                            now});
    return std::string("ok");
  });
  if (outcome == "refused") return Levels(s, draft, problem, true, 400);
  if (outcome != "ok") return Levels(s, draft, "The level could not be set. Try again.", true, 500);
  return Redirect("/levels?done=set");
}

Response Console::Status(const Session& s) {
  StatusFigures f;
  f.nowSec = clock_->NowSec();
  f.startedAtSec = startedAtSec_;
  f.databasePath = RedactedTarget(dbPath_);
  if (stats_) {
    f.requestsPerSecond = stats_->RequestsPerSecond(f.nowSec);
    f.requestsSinceStart = stats_->TotalRequests();
    f.errorsLastHour = stats_->ErrorsInLastHour(f.nowSec);
  }
  if (results_) {
    f.showResults = true;
    f.resultsTaken = results_->AcceptedCount();
    f.resultsRefused = results_->RefusedTotal();
    for (size_t k = 0; k < static_cast<size_t>(ResultRefusal::Count); ++k)
      if (int64_t n = results_->RefusedCount(static_cast<ResultRefusal>(k)); n > 0)
        f.refusalsByReason += (f.refusalsByReason.empty() ? "" : ", ") +
                              std::string(RefusalName(static_cast<ResultRefusal>(k))) + " " +
                              std::to_string(n);
  }
  f.writerQueue = static_cast<int64_t>(writer_.QueueLength());
  f.jobsPerCommit = writer_.MeanBatchSize();
  for (const char* suffix : {"", "-wal"}) {
    if (IsPostgresTarget(dbPath_)) break;
    std::error_code ec;
    auto size = std::filesystem::file_size(dbPath_ + suffix, ec);
    if (!ec) f.databaseBytes += static_cast<int64_t>(size);
  }
  {
    auto db = readers_.Take();
    if (IsPostgresTarget(dbPath_)) f.databaseBytes = store::PostgresDatabaseBytes(*db);
    f.gameSessions = store::ActiveGameSessions(*db, f.nowSec);
    f.operatorSessions = store::ActiveOperatorSessions(*db, f.nowSec);
  }
  if (history_)
    for (const auto& chart : history_->LastHour(f.nowSec)) f.charts.push_back({chart.title, chart.points});
  return Page(s, "Status", "status", StatusContent(f));
}

Response Console::Audit(const Session& s, const Form& query) {
  auto db = readers_.Take();
  Paging paging = MakePaging(query, store::AuditCount(*db), kAuditPageSize, "/audit?");
  auto lines = store::AuditPage(*db, paging.Offset(), paging.pageSize);
  return Page(s, "Audit log", "audit", AuditContent(paging, lines));
}

}  // namespace kelvra::server::console
