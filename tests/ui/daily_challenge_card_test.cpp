// The main menu's daily challenge card against a scripted loopback server: what it shows before
// and after the player has played the day, its Play, and the ranking with the player's own row.
#include <gtest/gtest.h>

#include <chrono>

#include "engine/core/Scenes.h"
#include "engine/io/Clock.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "online/OnlineFixture.h"
#include "play/LevelStart.h"
#include "scenes/SceneRegistry.h"
#include "ui/DailyChallengeCard.h"

namespace KelvraMatch {
namespace {

using kelvra::ScriptedReply;

constexpr const char* kCampaign = "/Game/KelvraMatch/Campaign.php";

class DailyCardTest : public test::OnlineTest {
 protected:
  DailyCardTest() {
    Connection::userName = "richard";
    DailyChallengeCard::usedThisRun = false;
    kelvra::Node& menu = *engine.Root().Find("Scene");
    card = &DailyChallengeCard::Build(menu, menu, {40, 816, 520, 160});
    engine.Step();
  }
  ~DailyCardTest() override {
    Connection::userName.clear();
    LevelStart::daily.reset();
  }
  std::string TextAt(const std::string& path) {
    kelvra::Node* n = engine.Root().Find(path);
    auto* t = n ? n->GetComponent<kelvra::Text>() : nullptr;
    return t ? t->text() : "<none>";
  }
  bool ShownAt(const std::string& path) {
    kelvra::Node* n = engine.Root().Find(path);
    return n && n->ActiveInHierarchy();
  }
  void Tap(const std::string& path) { engine.Root().Find(path)->GetComponent<kelvra::Button>()->Click(); }

  DailyChallengeCard* card = nullptr;
};

TEST_F(DailyCardTest, PlayAsksForTheDayThenStartsItsLevelInTheDailyScene) {
  RegisterGameScenes();
  EXPECT_EQ(server.RequestCount(), 0u);  // nothing asked before the player uses the card
  EXPECT_TRUE(ShownAt("Scene/DailyChallenge/Play"));
  server.Enqueue(kCampaign, ScriptedReply::Text("true|2027-01-04|17,3600,-1"));
  Tap("Scene/DailyChallenge/Play");
  AwaitRequests(1);
  EXPECT_EQ(server.LastRequest().Field("action"), "GetDailyChallenge");
  ASSERT_TRUE(LevelStart::daily.has_value());
  EXPECT_EQ(LevelStart::daily->day, "2027-01-04");
  EXPECT_EQ(LevelStart::daily->level, 17);
  engine.Step();
  EXPECT_EQ(kelvra::Scenes::Active(), "daily");
}

TEST_F(DailyCardTest, BeforeAnythingIsAskedTheTimeLeftRunsToMidnightUtc) {
  using namespace std::chrono;
  kelvra::ServerClock::Instance().SetNowForTest(sys_days{year{2027} / 1 / 4} + hours{22} + minutes{59} + seconds{30});
  card->node().SetActive(false);
  card->node().SetActive(true);
  EXPECT_EQ(TextAt("Scene/DailyChallenge/TimeLeft"), "Ends in 01:00:30");
  EXPECT_EQ(TextAt("Scene/DailyChallenge/Level"), "Today's level and ranking");
  EXPECT_EQ(server.RequestCount(), 0u);
}

TEST_F(DailyCardTest, APlayedDayShowsTheScoreAndTheRankingNotPlay) {
  server.Enqueue(kCampaign, ScriptedReply::Text("true|2027-01-04|17,3661,1530"));
  card->Refresh();
  AwaitRequests(1);
  EXPECT_EQ(TextAt("Scene/DailyChallenge/Level"), "Played today · your score 1530");
  EXPECT_EQ(TextAt("Scene/DailyChallenge/TimeLeft"), "Ends in 01:01:01");
  EXPECT_FALSE(ShownAt("Scene/DailyChallenge/Play"));
  EXPECT_TRUE(ShownAt("Scene/DailyChallenge/Ranking"));

  // A Play that slipped through (the day played elsewhere meanwhile) starts nothing.
  card->Play();
  EXPECT_FALSE(LevelStart::daily.has_value());
  EXPECT_EQ(TextAt("Scene/DailyChallenge/Level"), "You have played today's challenge");
}

TEST_F(DailyCardTest, TheRankingHighlightsThePlayersOwnRow) {
  // The card's two requests go side by side: each is answered by its action.
  server.SetHandler(kCampaign, [](const kelvra::RecordedRequest& r) {
    return ScriptedReply::Text(r.Field("action") == "GetDailyChallenge"
                                   ? "true|2027-01-04|17,3600,1530"
                                   : "true|marta#1690#04/01/2027 17:00:33#0\nrichard#1530#04/01/2027 17:02:10#0\n"
                                     "|1|2027-01-04");
  });
  Tap("Scene/DailyChallenge/Ranking");
  AwaitRequests(2);
  EXPECT_TRUE(ShownAt("Scene/DailyRanking/Frame"));
  // Whichever answer came first, the window is named with the day.
  EXPECT_EQ(TextAt("Scene/DailyRanking/Frame/Day"), "Today's ranking, 2027-01-04");
  EXPECT_EQ(TextAt("Scene/DailyRanking/Frame/Rows/Row1/Text"), "1. marta 1690");
  EXPECT_EQ(TextAt("Scene/DailyRanking/Frame/Rows/Row2/Text"), "2. richard 1530");
  EXPECT_EQ(TextAt("Scene/DailyRanking/Frame/Rows/Row3/Text"), "");
  EXPECT_FALSE(card->RowMarked(0));
  EXPECT_TRUE(card->RowMarked(1));
  EXPECT_FALSE(card->RowMarked(2));

  // Yesterday's, where the player has no row: nothing is highlighted any more.
  card->ShowRankingRows("marta#800#03/01/2027 09:00:00#0\n", true);
  EXPECT_EQ(TextAt("Scene/DailyRanking/Frame/Day"), "Yesterday's final ranking");
  EXPECT_EQ(TextAt("Scene/DailyRanking/Frame/Rows/Row2/Text"), "");
  for (std::size_t row = 0; row < DailyChallengeCard::kRowsShown; ++row) EXPECT_FALSE(card->RowMarked(row));
  card->ShowRankingRows("", true);
  EXPECT_EQ(TextAt("Scene/DailyRanking/Frame/Rows/Row1/Text"), "Nobody scored that day.");
}

TEST_F(DailyCardTest, AnUnreachableServerOpensNoWindowAndStartsNothing) {
  server.Enqueue(ScriptedReply::Status(503));
  Tap("Scene/DailyChallenge/Play");
  AwaitRequests(1);
  EXPECT_EQ(TextAt("Scene/DailyChallenge/Level"), "Not available now");
  EXPECT_FALSE(LevelStart::daily.has_value());
  EXPECT_FALSE(ConnectionErrorGUI::IsOpen());
}

}  // namespace
}  // namespace KelvraMatch
