// The tournament client against a scripted loopback server.
#include <gtest/gtest.h>

#include <vector>

#include "OnlineFixture.h"
#include "tournament/TournamentAPI.h"

namespace KelvraMatch {
namespace {

using test::OnlineTest;
using kelvra::ScriptedReply;

class TournamentApiTest : public OnlineTest {
 protected:
  std::vector<ConnectionResult> results;
  TournamentAPI::ConnectionResultCallback Collect() {
    // Stores a copy, so the reply can be checked after the call has ended. The lambda holds this,
    // so the fixture must outlast the requests.
    return [this](const ConnectionResult& r) { results.push_back(r); };
  }
};

// Admin replies are split on '#' and client replies on '|', so each can carry the other's
// separator as plain text: the client's description keeps its "#x".
TEST_F(TournamentApiTest, SendsActionThenDataAndSplitsOnTheScriptsSeparator) {
  server.Enqueue("/Game/KelvraMatch/Admin.php", ScriptedReply::Text("true#a|b|c\nd|e|f#2"));
  server.Enqueue("/Game/KelvraMatch/Tournament.php", ScriptedReply::Text("TRUE|t1,3\n#x|9"));
  TournamentAPI::RunAdminAPI(AdminAPI::GetTournamentList, "", Collect());
  TournamentAPI::RunClientAPI(ClientAPI::GetTournamentData, "alice", Collect());
  AwaitRequests(2);

  for (const auto& req : server.Requests()) {
    EXPECT_EQ(req.method, "POST");
    EXPECT_EQ(req.FieldNames(), (std::vector<std::string>{"action", "data"}));
    EXPECT_TRUE(req.HasField("data"));  // sent even when empty
  }
  ASSERT_EQ(results.size(), 2u);
  // Replies may come back in any order; tell them apart by their description.
  const ConnectionResult& admin = results[0].description.rfind("a|", 0) == 0 ? results[0] : results[1];
  // Compares addresses, not contents, to pick whichever element is left.
  const ConnectionResult& client = &admin == &results[0] ? results[1] : results[0];
  EXPECT_TRUE(admin.Succeeded());
  EXPECT_EQ(admin.description, "a|b|c\nd|e|f");
  EXPECT_EQ(admin.parameter, "2");
  EXPECT_TRUE(client.Succeeded());
  EXPECT_EQ(client.description, "t1,3\n#x");
  EXPECT_EQ(client.parameter, "9");
  EXPECT_TRUE(engine.log.Contains("RunAdminAPI: GetTournamentList, data: "));
  EXPECT_TRUE(engine.log.Contains("RunClientAPI: GetTournamentData, data: alice"));
  EXPECT_FALSE(WaitingShown());
}

// One call reports each attempt, here two errors and then the final reply, so a callback must cope
// with being run again. The body of the 500 is not taken as a reply, or its "true" would have
// given success.
TEST_F(TournamentApiTest, FailureHandsErrorFirstAndRetryDeliversTheFinalReply) {
  server.Enqueue(ScriptedReply::Status(500, "true|ignored"));
  server.Enqueue(ScriptedReply::Drop());
  server.Enqueue(ScriptedReply::Text("true|saved"));
  TournamentAPI::RunClientAPI(ClientAPI::SaveTournament, "alice,t1", Collect());
  // The number is the running total for the test, not the requests still to come: 1, then 2 and 3
  // after the retries.
  AwaitRequests(1);
  EXPECT_TRUE(engine.log.Contains("500 Connection error=> SaveTournament {alice,t1}"));
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].result, ServerResult::Error);
  EXPECT_EQ(results[0].description, "Connection error");
  EXPECT_FALSE(results[0].parameter.has_value());
  EXPECT_EQ(ConnectionErrorGUI::Message(), "Connection Error");

  PressRetry();
  AwaitRequests(2);  // dropped: no response at all
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[1].result, ServerResult::Error);
  EXPECT_TRUE(ConnectionErrorGUI::IsOpen());

  PressRetry();
  AwaitRequests(3);
  ASSERT_EQ(results.size(), 3u);
  EXPECT_TRUE(results[2].Succeeded());
  EXPECT_EQ(results[2].description, "saved");
  EXPECT_FALSE(ConnectionErrorGUI::IsOpen());

  const auto requests = server.Requests();
  const std::string key = requests[0].Header("idempotency-key");
  // Without this check three empty headers would compare as equal and the loop below would pass.
  EXPECT_FALSE(key.empty());
  for (const auto& req : requests) {
    EXPECT_EQ(req.Field("action"), "SaveTournament");
    EXPECT_EQ(req.Field("data"), "alice,t1");
    // The unchanged key is what lets a server take a retry for the same save and not for a second
    // one.
    EXPECT_EQ(req.Header("idempotency-key"), key);
  }
}

// The callback is optional, and neither the error dialog nor its retry depends on it.
TEST_F(TournamentApiTest, RequestWithoutCallbackStillOffersRetry) {
  server.Enqueue(ScriptedReply::Status(503));
  server.Enqueue(ScriptedReply::Text("true|ok"));
  TournamentAPI::RunAdminAPI(AdminAPI::GetLeaderboardAtPage, "t1,2");
  AwaitRequests(1);
  EXPECT_TRUE(engine.log.Contains("Connection error=> GetLeaderboardAtPage {t1,2}"));
  PressRetry();
  AwaitRequests(2);
  EXPECT_EQ(server.LastRequest().Field("data"), "t1,2");
  EXPECT_FALSE(ConnectionErrorGUI::IsOpen());
}

// Action and data are identical here, so the key cannot be derived from them alone; a server that
// drops repeated keys would then ignore the second call.
TEST_F(TournamentApiTest, SeparateCallsUseSeparateKeys) {
  server.SetDefaultReply(ScriptedReply::Text("true|ok"));
  TournamentAPI::RunClientAPI(ClientAPI::GetTournamentLifes, "a");
  TournamentAPI::RunClientAPI(ClientAPI::GetTournamentLifes, "a");
  AwaitRequests(2);
  const auto r = server.Requests();
  EXPECT_NE(r[0].Header("idempotency-key"), r[1].Header("idempotency-key"));
}

}  // namespace
}  // namespace KelvraMatch
