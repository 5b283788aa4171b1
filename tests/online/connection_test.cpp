// The service client against a scripted loopback server: what each operation sends, how replies
// reach the callbacks, and the failure path with Retry.
#include <gtest/gtest.h>

#include "tournament/TournamentAPI.h"

#include <optional>
#include <vector>

#include "OnlineFixture.h"
#include "online/Connection.h"
#include "online/GameConfigData.h"
#include "player/SaveManager.h"

namespace KelvraMatch {
namespace {

using kelvra::ScriptedReply;
using test::OnlineTest;

// Calls the service client and compares the requests the scripted server records with the
// callbacks, log lines, windows and coin balance that follow. A test queues replies, makes its
// call and steps the engine through AwaitRequests, whose argument is the total since the last
// ClearRequests, not the number of new requests. After a failure, PressRetry first asserts that
// the error window is open and then sends again. Player name, balance and configuration are
// static, so the fixture sets "alice" with 50 coins before each test and clears all three
// afterwards.
class ConnectionTest : public OnlineTest {
 protected:
  ConnectionTest() {
    SaveManager::userName = "alice";
    SaveManager::coin = 50;
  }
  // The configuration has to go too: LoadGameConfig does nothing while one is loaded, which would
  // break the test that downloads it.
  ~ConnectionTest() override {
    GameConfigData::config.reset();
    SaveManager::userName.clear();
    SaveManager::coin = 0;
  }
};

TEST_F(ConnectionTest, EachOperationSendsItsFieldsInOrder) {
  GameConfigData::FromJson(R"({"iapSettings": [{"id": "pack_small", "coinAmount": 100}]})");
  struct Case {
    const char* name;
    std::function<void()> call;
    const char* method;
    const char* path;
    std::vector<kelvra::HttpField> fields;
  } cases[] = {
      {"register", [] { Connection::RegisterNewUser("bob", "bob@gmail.com", "secret1", nullptr); },
       "POST", "KelvraAPI.php", {{"field", "bob,bob@gmail.com,secret1"}, {"action", "register"}}},
      {"login", [] { Connection::Login("bob", "pw,x", nullptr, nullptr); }, "POST", "KelvraAPI.php",
       {{"field", "bob,pw,x"}, {"action", "login"}}},
      {"row query", [] { Connection::RunBasicQuery("SELECT 1"); }, "POST", "BasicQuery.php",
       {{"sqlCommand", "SELECT 1"}}},
      {"save level", [] { Connection::SaveCampaignLevel(7, 3); }, "POST", "Campaign.php",
       {{"data", "alice,7,3"}, {"action", "SaveCampaignLevel"}}},
      {"open an attempt", [] { Connection::StartCampaignLevel(7, "ab12", nullptr); }, "POST", "Campaign.php",
       {{"data", "alice,7,ab12"}, {"action", "StartCampaignLevel"}}},
      {"save a won level with its proof",
       [] { Connection::SaveCampaignLevel(7, 3, ResultProof{"a9", 4100, "K1;f64;c15:000102"}, nullptr); }, "POST",
       "Campaign.php",
       {{"data", "alice,7,3,a9,4100"}, {"action", "SaveCampaignLevel"}, {"log", "K1;f64;c15:000102"}}},
      {"open a tournament attempt", [] { TournamentAPI::StartTournamentLevel("alice", "T1", 4, "ab12", nullptr); },
       "POST", "Tournament.php", {{"action", "StartTournamentLevel"}, {"data", "alice,T1,4,ab12"}}},
      {"save a won tournament level",
       [] { TournamentAPI::SaveWonLevel("alice,T1", ResultProof{"t5", 900, "K1;f64"}, nullptr); }, "POST",
       "Tournament.php", {{"action", "SaveTournament"}, {"data", "alice,T1,t5,900"}, {"log", "K1;f64"}}},
      {"leaderboard", [] { Connection::GetCampaignLeaderboard(2, nullptr); }, "POST", "Campaign.php",
       {{"data", "2"}, {"action", "GetCampaignLeaderboard"}}},
      {"use coin", [] { Connection::UseCoin(25, "BuyLife"); }, "POST", "Transaction.php",
       {{"field", "alice,25,BuyLife"}, {"action", "UseCoin"}}},
      {"buy coin", [] { Connection::BuyCoin("pack_small"); }, "POST", "Transaction.php",
       {{"field", "alice,100,pack_small"}, {"action", "GooglePlay"}}},
      {"buy unknown product", [] { Connection::BuyCoin("nope"); }, "POST", "Transaction.php",
       {{"field", "alice,0,nope"}, {"action", "GooglePlay"}}},
  };
  server.SetDefaultReply(ScriptedReply::Text("true|ok|60"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.ClearRequests();
    c.call();
    AwaitRequests(1);
    const auto req = server.LastRequest();
    EXPECT_EQ(req.method, c.method);
    EXPECT_EQ(req.path, std::string("/Game/KelvraMatch/") + c.path);
    ASSERT_EQ(req.fields.size(), c.fields.size());
    for (std::size_t i = 0; i < c.fields.size(); ++i) {
      EXPECT_EQ(req.fields[i].name, c.fields[i].name);
      EXPECT_EQ(req.fields[i].value, c.fields[i].value);
    }
    EXPECT_FALSE(req.Header("idempotency-key").empty());
  }
}

TEST_F(ConnectionTest, HttpFailureOpensTheWindowAndCallsNothing) {
  struct Case {
    const char* name;
    // Every callback of a case raises the same counter, so for login neither the success nor the
    // refusal handler may run.
    std::function<void(int& calls)> call;
    const char* log;
  } cases[] = {
      {"login", [](int& n) {
         Connection::Login("a", "b", [&n](const KelvraUserData&) { ++n; }, [&n](const LoginData&) { ++n; });
       }, "Connection error"},
      {"register", [](int& n) {
         Connection::RegisterNewUser("a", "b", "c", [&n](const ConnectionResult&) { ++n; });
       }, "Connection error"},
      {"row query", [](int& n) { Connection::RunBasicQuery("q", [&n](const std::string&) { ++n; }); },
       "Connection error"},
      {"campaign", [](int& n) {
         Connection::Campaign("SaveCampaignLevel", "alice,1,2", [&n](const ConnectionResult&) { ++n; });
       }, "Connection error => SaveCampaignLevel ,data: alice,1,2"},
      {"transaction", [](int& n) {
         Connection::UseCoin(5, "BuyLife", [&n](const TransactionResult&) { ++n; });
       }, "Connection error"},
  };
  // The body would pass for a successful transaction with a balance of 1. The status alone must
  // decide, which the unchanged 50 coins at the end confirm.
  server.SetDefaultReply(ScriptedReply::Status(500, "true|looks fine|1"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine.log.Clear();
    server.ClearRequests();
    int calls = 0;
    c.call(calls);
    AwaitRequests(1);
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(ConnectionErrorGUI::IsOpen());
    EXPECT_EQ(ConnectionErrorGUI::Message(), "Connection problem!");
    // LogCount compares whole lines, so the campaign entry must match with its action and data,
    // and be logged exactly once.
    EXPECT_EQ(LogCount(c.log), 1u);
    EXPECT_FALSE(WaitingShown());
    // Closes the window so that the next case has to open it itself.
    ConnectionErrorGUI::Close();
  }
  EXPECT_EQ(SaveManager::coin, 50);
}

// Fails once with a status and once with a lost connection before succeeding. The counts passed to
// AwaitRequests grow from 1 to 3 because the requests are never cleared.
TEST_F(ConnectionTest, RetriedTransactionRepeatsTheSameRequest) {
  server.Enqueue(ScriptedReply::Status(500));
  server.Enqueue(ScriptedReply::Drop());
  server.Enqueue(ScriptedReply::Text("true|Bought|120"));
  std::optional<int> coinSeenInCallback;
  int calls = 0;
  Connection::UseCoin(30, "BuyBoost_Bomb", [&](const TransactionResult& r) {
    ++calls;
    EXPECT_TRUE(r.Succeeded());
    // Read inside the callback to show that the new balance of 120 is already set when the caller
    // is told.
    coinSeenInCallback = SaveManager::coin;
  });
  // No engine step has run since the call, so the waiting screen must open at once and not with
  // the reply.
  EXPECT_TRUE(WaitingShown());
  AwaitRequests(1);
  EXPECT_FALSE(WaitingShown());
  PressRetry();
  EXPECT_TRUE(WaitingShown());
  AwaitRequests(2);
  EXPECT_TRUE(ConnectionErrorGUI::IsOpen());
  PressRetry();
  AwaitRequests(3);

  // One line for each attempt: the first call and two retries.
  EXPECT_EQ(LogCount("Show: True"), 3u);
  EXPECT_FALSE(WaitingShown());
  EXPECT_FALSE(ConnectionErrorGUI::IsOpen());
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(coinSeenInCallback, 120);
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 3u);
  for (const auto& req : requests) {
    EXPECT_EQ(req.Field("field"), "alice,30,BuyBoost_Bomb");
    // After a lost reply the client cannot know whether the coins were taken. The unchanged key
    // lets a server recognise the repeat and not charge twice.
    EXPECT_EQ(req.Header("idempotency-key"), requests[0].Header("idempotency-key"));
  }
}

TEST_F(ConnectionTest, TransactionRepliesSetTheBalanceOnlyOnSuccess) {
  // Success with a number sets the balance, and success without a third part counts as 0. "lots"
  // is not a number and leaves 50, as does a refusal even though it carries 30.
  struct Case {
    const char* reply;
    int coinAfter;
  } cases[] = {
      {"true|ok|120", 120}, {"false|short|30", 50}, {"true|ok", 0}, {"true|ok|lots", 50}, {"nonsense", 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    // Set before the handler is connected, so that changed counts only what the reply causes.
    SaveManager::coin = 50;
    server.ClearRequests();
    server.Enqueue(ScriptedReply::Text(c.reply));
    int changed = 0;
    kelvra::Subscription sub = SaveManager::onCoinChanged.Connect([&] { ++changed; });
    bool called = false;
    Connection::UseCoin(1, "x", [&](const TransactionResult&) { called = true; });
    AwaitRequests(1);
    // The callback runs for every reply that arrives, even for "nonsense"; only a failed request
    // keeps it from being called.
    EXPECT_TRUE(called);
    EXPECT_EQ(SaveManager::coin, c.coinAfter);
    EXPECT_EQ(changed, c.coinAfter != 50 ? 1 : 0);
    EXPECT_TRUE(engine.log.Contains(c.reply));  // the raw reply is logged
  }
}

TEST_F(ConnectionTest, RowQueryReplies) {
  struct Case {
    const char* reply;
    // Only the exact body "error" is a failure. The comparison is case-sensitive, so "Error" is
    // handed on as data, and an empty body is a valid result.
    bool called;
  } cases[] = {{"error", false}, {"", true}, {"alice\n10", true}, {"Error", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    engine.log.Clear();
    server.ClearRequests();
    server.Enqueue(ScriptedReply::Text(c.reply));
    // The optional tells a callback that got an empty string from one that never ran.
    std::optional<std::string> got;
    Connection::RunBasicQuery("q", [&](const std::string& body) { got = body; });
    AwaitRequests(1);
    EXPECT_EQ(got.has_value(), c.called);
    if (got) {
      EXPECT_EQ(*got, c.reply);
    }
    EXPECT_EQ(engine.log.Contains("sql error!"), !c.called);
  }
}

TEST_F(ConnectionTest, LoginHandsTheRecordOrTheRefusalAndNeverLogsThePasswordOrTheRecord) {
  // The record follows the second bar, one value to a line: the id 12 is the first line, the user
  // name "Bob" the sixth and the mail address the twelfth.
  server.Enqueue(ScriptedReply::Text(
      "true|Welcome|12\n01/02/2026 03:04:05\n0\n\n\nBob\nBob B\n\n\n\n\nbob@example.org"));
  server.Enqueue(ScriptedReply::Text("false|Wrong username or password!"));
  std::vector<std::string> seen;
  // Both handlers write to one list, so the comparison below also proves that each login calls
  // exactly one of them, in order.
  auto ok = [&](const KelvraUserData& u) { seen.push_back("ok:" + u.id + ":" + u.username); };
  auto failed = [&](const LoginData& d) { seen.push_back("failed:" + d.statusDescription); };
  Connection::Login("bob", "Sup3rSecret", ok, failed);
  AwaitRequests(1);
  Connection::Login("bob", "Sup3rSecret", ok, failed);
  AwaitRequests(2);
  EXPECT_EQ(seen, (std::vector<std::string>{"ok:12:Bob", "failed:Wrong username or password!"}));
  EXPECT_TRUE(engine.log.Contains("Login: signed in"));
  for (const auto& line : engine.log.Lines()) {
    EXPECT_EQ(line.find("Sup3rSecret"), std::string::npos);
    EXPECT_EQ(line.find("bob@example.org"), std::string::npos);
    // "Welcome" comes from the reply's description. Its absence shows that the raw login reply is
    // not logged, unlike that of a transaction.
    EXPECT_EQ(line.find("Welcome"), std::string::npos);
  }
}

TEST_F(ConnectionTest, ConfigurationLoadsOnceAndRetriesAfterFailure) {
  server.Enqueue(ScriptedReply::Status(404));
  server.Enqueue(ScriptedReply::Text("<html>proxy error</html>"));
  server.Enqueue(ScriptedReply::Text(R"({"defaultSkills": [{"boostType": 3, "count": 2}]})"));
  int hooks = 0;
  // The hook is static and refers to a local variable, so it is cleared at the end of the test.
  Connection::onConfigLoaded = [&] { ++hooks; };
  std::vector<ConnectionResult> results;
  auto collect = [&](const ConnectionResult& r) { results.push_back(r); };
  Connection::LoadGameConfig(collect);
  AwaitRequests(1);
  EXPECT_EQ(GameConfigData::config, nullptr);
  EXPECT_TRUE(results.empty());
  PressRetry();
  AwaitRequests(2);  // a body that is no JSON object counts as a failed download
  EXPECT_EQ(GameConfigData::config, nullptr);
  EXPECT_TRUE(results.empty());
  EXPECT_TRUE(engine.log.Contains("GameConfigData: the document is not a JSON object"));
  // PressRetry asserts that the window is open, so this also checks that the unusable body was
  // treated like the 404 before it.
  PressRetry();
  AwaitRequests(3);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_TRUE(results[0].Succeeded());
  EXPECT_EQ(results[0].description, "Loaded successfully");
  ASSERT_NE(GameConfigData::config, nullptr);
  EXPECT_EQ(GameConfigData::config->defaultSkills.size(), 1u);
  // The hook ran for the successful download only, not for the two failures.
  EXPECT_EQ(hooks, 1);
  EXPECT_EQ(server.LastRequest().method, "GET");

  Connection::LoadGameConfig(collect);  // already loaded: nothing sent, nothing called
  // Gives a request sent by mistake a few frames to show up before the count is checked.
  engine.Frames(3);
  EXPECT_EQ(server.RequestCount(), 3u);
  EXPECT_EQ(results.size(), 1u);
  Connection::onConfigLoaded = nullptr;
}

}  // namespace
}  // namespace KelvraMatch

namespace KelvraMatch {
namespace {

// Both first requests get a 500, so it does not matter which reaches the server first. One click
// then repeats both, making four in all, and the default reply answers the repeats. "true|fine"
// suits both calls: a success for the registration and an ordinary body for the row query.
TEST_F(ConnectionTest, OneRetryRepeatsEveryRequestThatFailedMeanwhile) {
  server.Enqueue(ScriptedReply::Status(500));
  server.Enqueue(ScriptedReply::Status(500));
  server.SetDefaultReply(ScriptedReply::Text("true|fine"));
  int register_calls = 0, row_calls = 0;
  Connection::RegisterNewUser("a", "b", "c", [&](const ConnectionResult&) { ++register_calls; });
  Connection::RunBasicQuery("q", [&](const std::string&) { ++row_calls; });
  AwaitRequests(2);
  ASSERT_TRUE(ConnectionErrorGUI::IsOpen());
  PressRetry();
  AwaitRequests(4);
  EXPECT_EQ(register_calls, 1);
  EXPECT_EQ(row_calls, 1);
  // The two failures share one window, and it stays closed once both repeats have succeeded.
  EXPECT_FALSE(ConnectionErrorGUI::IsOpen());
}

}  // namespace
}  // namespace KelvraMatch
