// The daily challenge's client against a scripted loopback server.
#include <gtest/gtest.h>

#include <vector>

#include "OnlineFixture.h"
#include "online/DailyChallengeAPI.h"

namespace KelvraMatch {
namespace {

using kelvra::ScriptedReply;
using test::OnlineTest;

constexpr const char* kCampaign = "/Game/KelvraMatch/Campaign.php";

class DailyChallengeApiTest : public OnlineTest {
 protected:
  DailyChallengeApiTest() { Connection::userName = "ann"; }
  ~DailyChallengeApiTest() override { Connection::userName.clear(); }
  std::vector<ConnectionResult> results;
  Connection::ResultCallback Collect() {
    return [this](const ConnectionResult& r) { results.push_back(r); };
  }
};

TEST_F(DailyChallengeApiTest, EachActionSendsItsDataAndHandsOnTheServersAnswer) {
  const ResultProof proof{"a7", 4321, "K1;f64;c1400:000102"};
  const struct {
    std::function<void(Connection::ResultCallback)> send;
    const char* action;
    const char* data;
    const char* reply;
  } cases[] = {
      {[](auto cb) { DailyChallengeAPI::GetChallenge("", cb); }, "GetDailyChallenge", "",
       "true|2027-01-04|17,3600,-1"},
      {[](auto cb) { DailyChallengeAPI::GetLeaderboard("yesterday", 2, cb); }, "GetDailyLeaderboard", "yesterday,2",
       "true|ann#900#03/01/2027 10:00:00#0\n|1|2027-01-03"},
      {[](auto cb) { DailyChallengeAPI::Start("2027-01-04", "ab12", cb); }, "StartDailyChallenge",
       "ann,2027-01-04,ab12", "false|You have played today's challenge"},
      {[&proof](auto cb) { DailyChallengeAPI::SaveWin("2027-01-04", proof, cb); }, "SaveDailyChallenge",
       "ann,2027-01-04,a7,4321", "false|This daily challenge has ended"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.action);
    results.clear();
    server.Enqueue(kCampaign, ScriptedReply::Text(c.reply));
    const std::size_t before = server.RequestCount();
    c.send(Collect());
    AwaitRequests(before + 1);
    const auto req = server.LastRequest();
    EXPECT_EQ(req.path, kCampaign);
    EXPECT_EQ(req.Field("action"), c.action);
    EXPECT_EQ(req.Field("data"), c.data);
    ASSERT_EQ(results.size(), 1u);
    const ConnectionResult expected(c.reply, '|');
    EXPECT_EQ(results[0].result, expected.result);
    EXPECT_EQ(results[0].description, expected.description);
    EXPECT_FALSE(ConnectionErrorGUI::IsOpen());
  }
  // The play log goes in a field of its own, after the data.
  const auto save = server.LastRequest();
  ASSERT_EQ(save.fields.size(), 3u);
  EXPECT_EQ(save.fields[2].name, "log");
  EXPECT_EQ(save.Field("log"), proof.playLog);
}

TEST_F(DailyChallengeApiTest, WhatTheCardAsksFailsQuietly) {
  server.Enqueue(ScriptedReply::Status(503));
  server.Enqueue(ScriptedReply::Drop());
  DailyChallengeAPI::GetChallenge("", Collect());
  AwaitRequests(1);
  DailyChallengeAPI::GetLeaderboard("today", 1, Collect());
  AwaitRequests(2);
  ASSERT_EQ(results.size(), 2u);
  for (const auto& r : results) {
    EXPECT_FALSE(r.Succeeded());
    EXPECT_EQ(r.description, DailyChallengeAPI::kUnreachableText);
  }
  EXPECT_FALSE(ConnectionErrorGUI::IsOpen());
  EXPECT_FALSE(WaitingShown());
}

TEST_F(DailyChallengeApiTest, AStartOrSaveThatDidNotGetThroughIsAskedAgainByRetryAlone) {
  const ResultProof proof{"a7", 10, "K1;f64"};
  const struct {
    std::function<void(Connection::ResultCallback)> send;
    const char* answer;
  } cases[] = {
      {[](auto cb) { DailyChallengeAPI::Start("2027-01-04", "ab12", cb); }, "true|a9|12345"},
      {[&proof](auto cb) { DailyChallengeAPI::SaveWin("2027-01-04", proof, cb); }, "true|Score saved"},
  };
  for (const auto& c : cases) {
    results.clear();
    server.Enqueue(ScriptedReply::Status(500, "true|not this"));
    server.Enqueue(ScriptedReply::Text(c.answer));
    const std::size_t before = server.RequestCount();
    c.send(Collect());
    AwaitRequests(before + 1);
    // Nothing reaches the level until the server has answered.
    EXPECT_TRUE(results.empty());
    EXPECT_TRUE(ConnectionErrorGUI::IsOpen());
    PressRetry();
    AwaitRequests(before + 2);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].Succeeded());
    EXPECT_EQ(results[0].description, ConnectionResult(c.answer, '|').description);
    EXPECT_FALSE(ConnectionErrorGUI::IsOpen());
    const auto requests = server.Requests();
    const auto& first = requests[before];
    const auto& again = requests[before + 1];
    EXPECT_EQ(again.Field("data"), first.Field("data"));
    EXPECT_EQ(again.Header("idempotency-key"), first.Header("idempotency-key"));
    EXPECT_FALSE(first.Header("idempotency-key").empty());
  }
}

TEST(DailyChallengeReply, IsADayALevelTheTimeLeftAndThePlayersScore) {
  const struct {
    const char* reply;
    bool read;
    int level;
    long long mine;
  } cases[] = {
      {"true|2027-01-04|17,3600,-1", true, 17, -1},
      {"true|2027-01-04|3,0,0", true, 3, 0},
      {"true|2027-01-04|3,59,123456", true, 3, 123456},
      {"false|No such daily challenge", false, 0, 0},
      {"true|2027-01-04|17,3600", false, 0, 0},      // no score
      {"true|2027-1-4|17,3600,-1", false, 0, 0},     // not a day
      {"true|2027-01-04|0,3600,-1", false, 0, 0},    // no level 0
      {"true|2027-01-04|17,-5,-1", false, 0, 0},
      {"true|2027-01-04|17,3600,-2", false, 0, 0},
      {"true|2027-01-04|17x,3600,-1", false, 0, 0},
      {"true|2027-01-04", false, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    const auto info = ReadDailyChallenge(ConnectionResult(c.reply, '|'));
    ASSERT_EQ(info.has_value(), c.read);
    if (!info) continue;
    EXPECT_EQ(info->day, "2027-01-04");
    EXPECT_EQ(info->level, c.level);
    EXPECT_EQ(info->myScore, c.mine);
    EXPECT_EQ(info->Played(), c.mine >= 0);
  }
}

}  // namespace
}  // namespace KelvraMatch
