// The operator console's handler, driven with its own request type over a real database
// (the browser test drives the same pages through chromium).
#include <gmock/gmock.h>

#include <chrono>
#include <regex>
#include <sstream>

#include "server/cli/Cli.h"
#include "server/console/Console.h"
#include "server/core/RequestStats.h"
#include "server/service/Services.h"
#include "server/store/ConsoleStore.h"
#include "tests/server/ServerFixture.h"

namespace kelvra::server::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

class ConsoleTest : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    if (IsSkipped()) return;  // no store to test against
    console::Console::Settings settings;
    settings.signInAttemptsPerMinute = 2;
    console_ = std::make_unique<console::Console>(MakeOptions().dbPath, server_->Service().DatabaseWriter(),
                                                  clock_, &stats_, settings);
    Passwords passwords(*HashSetting::Parse("min"), 1);
    std::string hash = *passwords.Hash("operator password");
    server_->Service().DatabaseWriter().Run(
        [hash](Db& db) { return store::InsertOperator(db, "ops", hash, 1) ? "ok" : "taken"; }, "failed");
  }

  console::Response Send(const std::string& method, const std::string& target, const std::string& body = "",
                         std::map<std::string, std::string> cookies = {},
                         std::map<std::string, std::string> headers = {}) {
    console::Request r;
    r.method = method;
    size_t q = target.find('?');
    r.path = target.substr(0, q);
    if (q != std::string::npos) r.query = target.substr(q + 1);
    r.body = body;
    r.cookies = std::move(cookies);
    r.headers = std::move(headers);
    r.peer = "127.0.0.1";
    return console_->Handle(r);
  }

  static std::string HeaderOf(const console::Response& r, const std::string& name, size_t nth = 0) {
    for (const auto& [n, v] : r.headers)
      if (n == name && nth-- == 0) return v;
    return "";
  }

  static std::string CookieValue(const std::string& setCookie) {
    return setCookie.substr(setCookie.find('=') + 1, setCookie.find(';') - setCookie.find('=') - 1);
  }

  static std::string FormTokenIn(const std::string& html) {
    std::smatch m;
    EXPECT_TRUE(std::regex_search(html, m, std::regex("name=\"csrf\" value=\"([0-9a-f]{64})\"")));
    return m[1];
  }

  // Signs in through the sign-in form; the session cookie and the form token of its pages.
  std::pair<std::map<std::string, std::string>, std::string> SignIn() {
    auto page = Send("GET", "/login");
    std::string signInCookie = CookieValue(HeaderOf(page, "Set-Cookie"));
    auto done =
        Send("POST", "/login", "csrf=" + FormTokenIn(page.body) + "&username=ops&password=operator+password",
             {{console::Console::kSignInCookie, signInCookie}});
    EXPECT_EQ(done.status, 303);
    std::map<std::string, std::string> cookies{
        {console::Console::kSessionCookie, CookieValue(HeaderOf(done, "Set-Cookie"))}};
    return {cookies, FormTokenIn(Send("GET", "/players", "", cookies).body)};
  }

  std::string Sql(const std::string& statement) {
    auto db = OpenStore();
    auto q = db->Prepare(statement);
    return q.Step() ? q.Text(0) : "";
  }

  RequestStats stats_;
  std::unique_ptr<console::Console> console_;
};

TEST_F(ConsoleTest, SignInNeedsTheFormTokenAndTheRightPasswordAndSetsAStrictCookie) {
  auto page = Send("GET", "/login");
  EXPECT_EQ(page.status, 200);
  std::string signInCookie = CookieValue(HeaderOf(page, "Set-Cookie"));
  std::string token = FormTokenIn(page.body);
  std::map<std::string, std::string> jar{{console::Console::kSignInCookie, signInCookie}};

  struct Case {
    const char* name;
    std::string body;
    std::map<std::string, std::string> cookies;
    int status;
  };
  const Case cases[] = {
      {"no token", "username=ops&password=operator+password", jar, 403},
      {"token without its cookie", "csrf=" + token + "&username=ops&password=operator+password", {}, 403},
      {"wrong password", "csrf=" + token + "&username=ops&password=guess", jar, 401},
      {"unknown operator", "csrf=" + token + "&username=nobody&password=operator+password", jar, 401},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = Send("POST", "/login", c.body, c.cookies);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(HeaderOf(r, "Location"), "");
  }
  // Wrong passwords and names reach the audit log, under the name as typed; forms refused
  // for their token do not.
  EXPECT_EQ(Sql("SELECT COUNT(*) FROM operator_audit WHERE action = 'failed sign-in'"), "2");
  EXPECT_EQ(Sql("SELECT COUNT(*) FROM operator_audit WHERE action = 'failed sign-in' AND operator = 'ops' "
                "AND detail = 'wrong password' AND peer = '127.0.0.1'"),
            "1");
  EXPECT_EQ(Sql("SELECT COUNT(*) FROM operator_audit WHERE action = 'failed sign-in' AND operator = 'nobody' "
                "AND detail = 'no such operator'"),
            "1");
  // Two attempts with a valid form a minute from one address; the right password waits too.
  auto limited = Send("POST", "/login", "csrf=" + token + "&username=ops&password=operator+password", jar);
  EXPECT_EQ(limited.status, 429);
  clock_->AdvanceSec(61);

  auto ok = Send("POST", "/login", "csrf=" + token + "&username=ops&password=operator+password", jar);
  ASSERT_EQ(ok.status, 303);
  EXPECT_EQ(HeaderOf(ok, "Location"), "/players");
  std::string cookie = HeaderOf(ok, "Set-Cookie");
  EXPECT_THAT(cookie, HasSubstr("HttpOnly"));
  EXPECT_THAT(cookie, HasSubstr("SameSite=Strict"));
  EXPECT_EQ(Sql("SELECT COUNT(*) FROM operator_sessions WHERE token_hash = '" +
                HashToken(CookieValue(cookie)) + "'"),
            "1");
  EXPECT_EQ(Sql("SELECT operator || ' ' || action FROM operator_audit WHERE action = 'sign in'"),
            "ops sign in");
}

TEST_F(ConsoleTest, ChangesNeedASessionAndItsOwnFormToken) {
  Player("ann", 100);
  auto session = SignIn();  // named members: lambdas below capture them (clang 14 cannot capture bindings)
  auto& cookies = session.first;
  auto& token = session.second;
  const std::string grant = "name=ann&amount=50&reason=Gift&direction=grant";
  auto other = SignIn();  // a second session: its token is not this session's
  struct Case {
    const char* name;
    std::string body;
    std::map<std::string, std::string> cookies;
    std::map<std::string, std::string> headers;
    int status;
  };
  const Case cases[] = {
      {"no session", grant + "&csrf=" + token, {}, {}, 403},
      {"no token", grant, cookies, {}, 403},
      {"another session's token", grant + "&csrf=" + other.second, cookies, {}, 403},
      {"from another site",
       grant + "&csrf=" + token,
       cookies,
       {{"origin", "http://evil.example"}, {"host", "c"}},
       403},
      {"cross-site fetch", grant + "&csrf=" + token, cookies, {{"sec-fetch-site", "cross-site"}}, 403},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Send("POST", "/player/coins", c.body, c.cookies, c.headers).status, c.status);
  }
  EXPECT_EQ(Sql("SELECT coin FROM playerData WHERE username = 'ann'"), "100");
  EXPECT_EQ(Send("GET", "/players").status, 303);  // pages lead to the sign-in

  auto ok = Send("POST", "/player/coins", grant + "&csrf=" + token, cookies,
                 {{"origin", "http://127.0.0.1:9"}, {"host", "127.0.0.1:9"}});
  EXPECT_EQ(ok.status, 303);
  EXPECT_EQ(Sql("SELECT coin FROM playerData WHERE username = 'ann'"), "150");

  // After signing out the same cookie and token change nothing.
  EXPECT_EQ(Send("POST", "/logout", "csrf=" + token, cookies).status, 303);
  EXPECT_EQ(Send("POST", "/player/coins", grant + "&csrf=" + token, cookies).status, 403);
  EXPECT_EQ(Sql("SELECT coin FROM playerData WHERE username = 'ann'"), "150");
}

TEST_F(ConsoleTest, CoinMovesGoToTheLedgerWithTheirAuditLineOrNotAtAll) {
  Player("ann", 100);
  auto session = SignIn();
  auto& cookies = session.first;
  auto& token = session.second;
  auto post = [&](const std::string& fields) {
    return Send("POST", "/player/coins", fields + "&csrf=" + token, cookies);
  };

  struct Case {
    const char* name;
    std::string fields;
    const char* message;
  };
  const Case refused[] = {
      {"zero", "name=ann&amount=0&reason=x&direction=grant", "whole number"},
      {"negative", "name=ann&amount=-5&reason=x&direction=grant", "whole number"},
      {"too large", "name=ann&amount=10000000000&reason=x&direction=grant", "whole number"},
      {"no reason", "name=ann&amount=5&reason=&direction=grant", "reason is required"},
      {"separator in reason", "name=ann&amount=5&reason=a%7Cb&direction=grant", "reason is required"},
      {"no direction", "name=ann&amount=5&reason=x", "Grant or Take"},
      {"more than the balance", "name=ann&amount=101&reason=x&direction=take", "fewer coins"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    auto r = post(c.fields);
    EXPECT_EQ(r.status, 400);
    EXPECT_THAT(r.body, HasSubstr(c.message));
  }
  EXPECT_EQ(Sql("SELECT coin FROM playerData WHERE username = 'ann'"), "100");
  EXPECT_EQ(Sql("SELECT COUNT(*) FROM operator_audit WHERE action LIKE '%coins'"), "0");
  EXPECT_EQ(post("name=nobody&amount=5&reason=x&direction=grant").status, 404);

  EXPECT_EQ(post("name=ann&amount=100&reason=Refund&direction=take").status, 303);
  EXPECT_EQ(Sql("SELECT coin FROM playerData WHERE username = 'ann'"), "0");
  EXPECT_EQ(Sql("SELECT change || ' ' || description || ' ' || balance_after FROM ledger ORDER BY id DESC"),
            "-100 Refund 0");
  EXPECT_EQ(Sql("SELECT operator || '|' || target || '|' || detail FROM operator_audit WHERE action = 'take "
                "coins'"),
            "ops|ann|-100 coins, Refund (balance 0)");
  EXPECT_EQ(Sql("SELECT SUM(change) FROM ledger WHERE username = 'ann'"), "0");
}

TEST_F(ConsoleTest, ABanEndsTheGameSessionsLikeTheCommandLine) {
  GameClient ann = Player("ann");
  GameClient again = Client();
  ASSERT_THAT(again.Login("ann"), HasSubstr("true|"));
  ASSERT_THAT(ann.Query("SELECT * FROM playerData WHERE username = 'ann'"), HasSubstr("ann\n"));
  EXPECT_EQ(Sql("SELECT last_login_at FROM users WHERE username = 'ann'"), std::to_string(NowSec()));
  auto session = SignIn();
  auto& cookies = session.first;
  auto& token = session.second;

  EXPECT_EQ(Send("POST", "/player/ban", "name=ann&action=ban&csrf=" + token, cookies).status,
            400);  // unconfirmed
  EXPECT_EQ(Sql("SELECT banned FROM users WHERE username = 'ann'"), "0");
  EXPECT_EQ(Send("POST", "/player/ban", "name=ann&action=ban&confirm=1&csrf=" + token, cookies).status, 303);
  EXPECT_EQ(Sql("SELECT COUNT(*) FROM sessions"), "0");
  EXPECT_EQ(ann.Query("SELECT * FROM playerData WHERE username = 'ann'"), "error");
  EXPECT_EQ(again.Query("SELECT * FROM playerData WHERE username = 'ann'"), "error");
  EXPECT_EQ(Client().Login("ann"), "false|This account is banned.");
  EXPECT_THAT(Send("GET", "/player?name=ann", "", cookies).body, HasSubstr("Unban player"));

  EXPECT_EQ(Send("POST", "/player/ban", "name=ann&action=unban&csrf=" + token, cookies).status, 303);
  EXPECT_THAT(Client().Login("ann"), HasSubstr("true|"));
  EXPECT_EQ(Sql("SELECT COUNT(*) FROM operator_audit WHERE target = 'ann'"), "2");
  EXPECT_EQ(Sql("SELECT action FROM operator_audit WHERE target = 'ann' ORDER BY id"), "ban");
  EXPECT_EQ(Sql("SELECT action FROM operator_audit WHERE target = 'ann' ORDER BY id DESC"), "unban");
}

TEST_F(ConsoleTest, TournamentsFollowTheCommandLineRulesAndReachTheGame) {
  auto session = SignIn();
  auto& cookies = session.first;
  auto& token = session.second;
  auto add = [&](const std::string& fields) {
    return Send("POST", "/tournaments", fields + "&csrf=" + token, cookies);
  };
  const std::string good =
      "id=cup-1&name=Winter+Cup&start=now&end=now%2B7d&start_level=1&end_level=5&cost=25&"
      "min_level=2&available=1";
  struct Case {
    const char* name;
    std::string fields;
    const char* message;
  };
  const Case refused[] = {
      {"id with a space", "id=a+b&name=N&start=now&end=now%2B1d&start_level=1&end_level=2&cost=0&min_level=0",
       "The id is required"},
      {"name with a separator",
       "id=x&name=a%7Cb&start=now&end=now%2B1d&start_level=1&end_level=2&cost=0&min_level=0",
       "The name is required"},
      {"end before start", "id=x&name=N&start=now&end=now-1h&start_level=1&end_level=2&cost=0&min_level=0",
       "end must come after the start"},
      {"bad time", "id=x&name=N&start=tomorrow&end=now%2B1d&start_level=1&end_level=2&cost=0&min_level=0",
       "end must come after the start"},
      {"levels reversed", "id=x&name=N&start=now&end=now%2B1d&start_level=5&end_level=2&cost=0&min_level=0",
       "The last level must not be below The first level"},
      {"negative cost", "id=x&name=N&start=now&end=now%2B1d&start_level=1&end_level=2&cost=-1&min_level=0",
       "The entry cost must be a whole number"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    auto r = add(c.fields);
    EXPECT_EQ(r.status, 400);
    EXPECT_THAT(r.body, HasSubstr(c.message));
  }
  EXPECT_EQ(Sql("SELECT COUNT(*) FROM tournaments"), "0");

  EXPECT_EQ(add(good).status, 303);
  EXPECT_EQ(add(good).status, 409);  // the id is taken
  auto t = store::Tournament{};
  { t = *store::FindTournament(*OpenStore(), "cup-1"); }
  EXPECT_EQ(t.name, "Winter Cup");
  EXPECT_EQ(t.endAt - t.startAt, 7 * 86400);
  EXPECT_EQ(t.startLevel, 1);
  EXPECT_EQ(t.endLevel, 5);
  EXPECT_EQ(t.cost, 25);
  EXPECT_EQ(t.minCampaignLevel, 2);
  EXPECT_TRUE(t.available);
  EXPECT_THAT(Client().Admin("GetTournamentList", ""), HasSubstr("cup-1"));
}

TEST_F(ConsoleTest, PagesEscapeWhatTheyShowAndPageThroughLists) {
  const auto cookies = SignIn().first;
  server_->Service().DatabaseWriter().Run(
      [](Db& db) {
        for (int i = 0; i < 45; ++i) {
          store::User u;
          u.username = i == 0 ? "<b>x</b>" : "p" + std::to_string(100 + i);
          u.email = "p" + std::to_string(i) + "@example.com";
          u.createdAt = 1;
          store::InsertUser(db, u);
        }
        return std::string();
      },
      "");
  auto page1 = Send("GET", "/players", "", cookies);
  EXPECT_THAT(page1.body, HasSubstr("&lt;b&gt;x&lt;/b&gt;"));
  EXPECT_THAT(page1.body, Not(HasSubstr("<b>x</b>")));
  EXPECT_THAT(page1.body, HasSubstr("/player?name=%3Cb%3Ex%3C%2Fb%3E"));
  EXPECT_THAT(page1.body, HasSubstr("Page 1 of 3"));
  auto page3 = Send("GET", "/players?page=3", "", cookies);
  EXPECT_THAT(page3.body, HasSubstr("Page 3 of 3 · 41–45 of 45"));
  EXPECT_THAT(Send("GET", "/players?page=99", "", cookies).body, HasSubstr("Page 3 of 3"));
  // The search is a prefix of the name or the e-mail, in any case; wildcards are plain text.
  EXPECT_THAT(Send("GET", "/players?q=P14", "", cookies).body, HasSubstr("6 players whose"));
  EXPECT_THAT(Send("GET", "/players?q=p4%40EX", "", cookies).body, HasSubstr("1 player whose"));
  EXPECT_THAT(Send("GET", "/players?q=%25", "", cookies).body, HasSubstr("No players found"));
  auto player = Send("GET", "/player?name=%3Cb%3Ex%3C%2Fb%3E", "", cookies);
  EXPECT_EQ(player.status, 200);
  EXPECT_THAT(player.body, HasSubstr("value=\"&lt;b&gt;x&lt;/b&gt;\""));
  EXPECT_EQ(Send("GET", "/player?name=nobody", "", cookies).status, 404);
  EXPECT_EQ(Send("GET", "/elsewhere", "", cookies).status, 404);
  EXPECT_THAT(HeaderOf(page1, "Content-Security-Policy"), HasSubstr("default-src 'none'"));
}

TEST_F(ConsoleTest, StatusShowsTheLevelResultsTakenAndRefused) {
  const auto cookies = SignIn().first;
  EXPECT_THAT(Send("GET", "/status", "", cookies).body, Not(HasSubstr("Level results")));
  console_->ShowResults(&server_->Service().Results());
  GameClient ann = Player("ann");
  EXPECT_EQ(WinCampaign(ann, "ann", 1, 2), "true|Progress saved");
  LevelStart s = ann.StartCampaign("ann", 2);
  EXPECT_EQ(ann.SaveCampaign("ann", 2, 3, s.id, 900, TestLog(s.seed, 900, 3, 90000)),
            "false|This level was played faster than the clock allows");
  std::string page = Send("GET", "/status", "", cookies).body;
  EXPECT_THAT(page, HasSubstr("<dt>Taken after a replay</dt><dd>1</dd>"));
  EXPECT_THAT(page, HasSubstr("<dt>Refused</dt><dd>1</dd>"));
  EXPECT_THAT(page, HasSubstr("too_fast 1"));
}

TEST_F(ConsoleTest, AnOperatorSetsADayToComesLevelAndTheGameDealsIt) {
  auto session = SignIn();
  auto& cookies = session.first;
  auto& token = session.second;
  console_->SetCampaignLevels(server_->Service().CampaignLevelCount());
  auto set = [&](const std::string& fields) {
    return Send("POST", "/levels/daily", fields + "&csrf=" + token, cookies);
  };
  // The clock stands on 24 Dec 2026 (UTC).
  struct Case {
    const char* name;
    std::string fields;
    const char* message;
  } refused[] = {
      {"today", "day=2026-12-24&level=3", "Only a day after today"},
      {"yesterday", "day=2026-12-23&level=3", "Only a day after today"},
      {"no date", "day=25.12.2026&level=3", "written YYYY-MM-DD"},
      {"level 0", "day=2026-12-25&level=0", "campaign level from 1 to"},
      {"beyond the shipped levels", "day=2026-12-25&level=100000", "campaign level from 1 to"},
      {"no number", "day=2026-12-25&level=x", "whole number"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    auto r = set(c.fields);
    EXPECT_EQ(r.status, 400);
    EXPECT_THAT(r.body, HasSubstr(c.message));
  }
  EXPECT_EQ(Sql("SELECT COUNT(*) FROM daily_challenges"), "0");
  EXPECT_EQ(Send("POST", "/levels/daily", "day=2026-12-25&level=3&csrf=0", cookies).status, 403);
  EXPECT_EQ(set("day=2026-12-25&level=3").status, 303);
  EXPECT_EQ(set("day=2026-12-25&level=4").status, 303);  // changed again before its day
  EXPECT_THAT(Send("GET", "/levels", "", cookies).body, HasSubstr("level 4, set by ops"));
  EXPECT_EQ(Sql("SELECT detail FROM operator_audit WHERE action = 'set daily level' ORDER BY id DESC"), "level 4");

  // The command line sets a later day the same way, by the machine's clock.
  const std::string tomorrow = Services::UtcDayText(
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
          .count() +
      24 * 3600);
  auto command = [&](const std::string& day) {
    std::ostringstream out, err;
    std::istringstream in;
    int code = RunCommand({"daily", "set", "--day", day, "--level", "2", "--assets",
                           std::string(KELVRA_SOURCE_DIR) + "/assets", "--db", MakeOptions().dbPath},
                          out, err, in);
    return std::to_string(code) + " " + out.str() + err.str();
  };
  EXPECT_EQ(command("2026-12-26"), "1 Only a day after today (UTC) can be set.\n");
  EXPECT_EQ(command(tomorrow), "0 daily challenge of " + tomorrow + ": level 2\n");
  EXPECT_EQ(Sql("SELECT level || ' ' || set_by FROM daily_challenges WHERE day = '" + tomorrow + "'"), "2 cli");

  GameClient ann = Player("ann");
  clock_->AdvanceSec(12 * 3600);
  EXPECT_THAT(ann.Campaign("GetDailyChallenge", ""), ::testing::StartsWith("true|2026-12-25|4,"));
  EXPECT_THAT(ann.Campaign("StartDailyChallenge", "ann,2026-12-25," + ShippedLevelDigest(false, 4)),
              ::testing::MatchesRegex("true\\|[0-9a-f]{32}\\|[0-9]+"));
}

TEST_F(ConsoleTest, TheLevelsPageChartsTheVerifiedResultsOfPlayersNotBots) {
  const auto cookies = SignIn().first;
  EXPECT_THAT(Send("GET", "/levels", "", cookies).body, HasSubstr("Campaign · no verified results yet"));
  GameClient ann = Player("ann"), bob = Player("bob");
  EXPECT_EQ(WinCampaign(ann, "ann", 1, 2), "true|Progress saved");
  EXPECT_EQ(WinCampaign(ann, "ann", 2, 1), "true|Progress saved");
  LevelStart lost = bob.StartCampaign("bob", 1);
  clock_->AdvanceSec(30);
  EXPECT_EQ(bob.SaveCampaign("bob", 1, 2, lost.id, 900, TestLog(lost.seed + 1, 900, 2, 20000)),
            "false|This result could not be verified");
  EXPECT_EQ(WinCampaign(bob, "bob", 1, 3), "true|Progress saved");
  bob.StartCampaign("bob", 2);  // still open: not counted
  std::string page = Send("GET", "/levels", "", cookies).body;
  EXPECT_THAT(page, HasSubstr("<title>Level 1: 2 won of 3 attempts (67 %)</title>"));
  EXPECT_THAT(page, HasSubstr("<title>Level 2: 1 won of 1 attempts (100 %)</title>"));
  EXPECT_THAT(page, HasSubstr("Tournament levels · no verified results yet"));
  EXPECT_THAT(page, Not(HasSubstr("<script")));
  // A bot's plays are not the players' curve.
  server_->Service().DatabaseWriter().Run(
      [](Db& db) {
        db.Prepare("UPDATE users SET is_bot = 1 WHERE username = 'bob'").Run();
        return std::string("ok");
      },
      "failed");
  EXPECT_THAT(Send("GET", "/levels", "", cookies).body,
              HasSubstr("<title>Level 1: 1 won of 1 attempts (100 %)</title>"));
}

TEST(RequestStats, CountsTheLastMinuteAndErrorsOfTheLastHour) {
  RequestStats s;
  const int64_t t0 = 1'800'000'000;
  for (int sec = 0; sec < 120; ++sec)
    for (int i = 0; i < 3; ++i) s.RecordRequest(t0 + sec);
  EXPECT_DOUBLE_EQ(s.RequestsPerSecond(t0 + 120), 3.0);
  EXPECT_DOUBLE_EQ(s.RequestsPerSecond(t0 + 150), 1.5);  // half of the minute was quiet
  EXPECT_DOUBLE_EQ(s.RequestsPerSecond(t0 + 500), 0.0);
  EXPECT_EQ(s.TotalRequests(), 360);
  s.RecordServerError(t0);
  s.RecordServerError(t0 + 1800);
  EXPECT_EQ(s.ErrorsInLastHour(t0 + 1800), 2);
  EXPECT_EQ(s.ErrorsInLastHour(t0 + 3700), 1);
  EXPECT_EQ(s.ErrorsInLastHour(t0 + 7200), 0);
}

TEST(OperatorCommand, AddsAnOperatorWithAStrongEnoughPassword) {
  if (auto why = TestStore::Unavailable(); !why.empty()) GTEST_SKIP() << why;
  TempDir dir;
  TestStore store(dir, "ops.db");
  std::string db = store.Target();
  auto run = [&](std::vector<std::string> args, const std::string& input) {
    args.insert(args.end(), {"--db", db});
    std::istringstream in(input);
    std::ostringstream out, err;
    int code = RunCommand(args, out, err, in);
    return std::to_string(code) + " " + out.str() + err.str();
  };
  EXPECT_THAT(run({"operator", "add", "--username", "ops"}, "short\n"), HasSubstr("at least 10 characters"));
  EXPECT_THAT(run({"operator", "add", "--username", "o p"}, "long enough password\n"),
              HasSubstr("--username"));
  EXPECT_THAT(run({"operator", "add", "--username", "ops"}, "long enough password\n"),
              HasSubstr("0 added operator ops"));
  EXPECT_THAT(run({"operator", "add", "--username", "ops"}, "another password\n"),
              HasSubstr("already exists"));
  auto d = OpenDb(db, false);
  auto op = store::FindOperator(*d, "ops");
  ASSERT_TRUE(op);
  EXPECT_EQ(op->passwordHash.rfind("$argon2id$", 0), 0u);
  Passwords passwords(*HashSetting::Parse("min"), 1);
  EXPECT_TRUE(passwords.Verify(op->passwordHash, "long enough password"));

  // A new password ends the operator's sessions; removing the operator ends them too.
  auto session = [&](const std::string& token) {
    auto w = OpenDb(db, true);
    store::InsertOperatorSession(*w, HashToken(token), "ops", 4102444800);
  };
  auto signedIn = [&](const std::string& token) {
    return store::FindOperatorSession(*OpenDb(db, false), HashToken(token), 1).has_value();
  };
  session("first");
  ASSERT_TRUE(signedIn("first"));
  EXPECT_THAT(run({"operator", "password", "--username", "ops"}, "short\n"),
              HasSubstr("at least 10 characters"));
  EXPECT_TRUE(signedIn("first"));
  EXPECT_THAT(run({"operator", "password", "--username", "nobody"}, "a new long password\n"),
              ::testing::AllOf(::testing::StartsWith("1 "), HasSubstr("no operator nobody")));
  EXPECT_THAT(run({"operator", "password", "--username", "ops"}, "a new long password\n"),
              HasSubstr("0 changed the password of operator ops"));
  EXPECT_FALSE(signedIn("first"));
  op = store::FindOperator(*OpenDb(db, false), "ops");
  EXPECT_TRUE(passwords.Verify(op->passwordHash, "a new long password"));
  EXPECT_FALSE(passwords.Verify(op->passwordHash, "long enough password"));

  session("second");
  EXPECT_THAT(run({"operator", "remove", "--username", "ops"}, ""), HasSubstr("0 removed operator ops"));
  EXPECT_FALSE(signedIn("second"));
  EXPECT_FALSE(store::FindOperator(*OpenDb(db, false), "ops"));
  EXPECT_THAT(run({"operator", "remove", "--username", "ops"}, ""), HasSubstr("1 no operator ops"));
  // A session written for an operator that is gone signs nobody in.
  session("third");
  EXPECT_FALSE(signedIn("third"));
  auto reader = OpenDb(db, false);
  auto audit = reader->Prepare(
      "SELECT COUNT(*) FROM operator_audit WHERE target = 'ops' AND action IN ('change operator password', "
      "'remove operator')");
  ASSERT_TRUE(audit.Step());
  EXPECT_EQ(audit.Int(0), 2);
}

}  // namespace
}  // namespace kelvra::server::testing
