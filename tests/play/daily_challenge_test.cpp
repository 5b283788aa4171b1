// The day's challenge in the scene "daily": a campaign level started with the day's attempt,
// played on a campaign life, and its win saved to the day's ranking, never to the map's stars.
#include <gtest/gtest.h>

#include "board/LevelData.h"
#include "common/Sha256.h"
#include "engine/ui/Button.h"
#include "online/ConnectionErrorGUI.h"
#include "play/GameSceneFixture.h"
#include "play/LevelStart.h"
#include "player/LifeManager.h"
#include "player/MapProgressManager.h"

namespace KelvraMatch::test {
namespace {

constexpr const char* kDay = "2027-01-04";

class DailyScene : public GameScene {
 protected:
  void SetUp() override {
    GameScene::SetUp();
    world->server.SetHandler(kCampaign, [this](const kelvra::RecordedRequest& r) {
      const std::string action = r.Field("action");
      if (action == "StartDailyChallenge") return startDown ? ScriptedReply::Status(503) : ScriptedReply::Text(startReply);
      if (action == "SaveDailyChallenge") return ScriptedReply::Text(saveReply);
      return ScriptedReply::Text("false|not this one");
    });
    LevelStart::daily = LevelStart::Daily{kDay, 3};
    kelvra::Scenes::Load("daily");
    world->te.Frames(3);
  }
  void TearDown() override {
    LevelStart::daily.reset();
    GameScene::TearDown();
  }
  std::vector<kelvra::RecordedRequest> Sent(const std::string& action) {
    std::vector<kelvra::RecordedRequest> out;
    for (const auto& r : world->server.Requests())
      if (r.path == kCampaign && r.Field("action") == action) out.push_back(r);
    return out;
  }

  std::string startReply = "true|d1|777";
  bool startDown = false;
  std::string saveReply = "true|Score saved";
};

TEST_F(DailyScene, TheDaysBoardIsPlayedOnALifeAndItsWinGoesToTheDaysRankingAlone) {
  world->te.engine.SetFixedFrame(1.0 / kGameFramesPerSecond);
  ASSERT_TRUE(Shown("MenuPlay"));
  EXPECT_EQ(TextAt("MenuPlay/Image/Title"), "Daily challenge");
  EXPECT_EQ(lm().currentLevel(), 3);
  const int lives = LifeManager::GetLife(GameType::Campaign);
  Window("MenuPlay").Play();
  ASSERT_TRUE(world->te.RunUntilOnline([&] { return state() != GameState::Map; }, 10)) << GameStateName(state());
  ASSERT_TRUE(RunUntil([&] { return state() == GameState::Playing; })) << GameStateName(state());
  const auto opened = Sent("StartDailyChallenge");
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].Field("data"), std::string("ann,") + kDay + "," + Sha256Hex(*ReadTextResource("Levels/3")));
  EXPECT_EQ(lm().dealtSeed(), 777u);
  EXPECT_EQ(LifeManager::GetLife(GameType::Campaign), lives - 1);

  lm().SetStars(2);
  lm().SetScore(1234);
  lm().SetGameStatus(GameState::Win);
  ASSERT_TRUE(world->te.RunUntilOnline([&] { return !Sent("SaveDailyChallenge").empty(); }, 10));
  world->te.Frames(5);
  const auto saved = Sent("SaveDailyChallenge");
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0].Field("data"), std::string("ann,") + kDay + ",d1,1234");
  EXPECT_EQ(saved[0].Field("log"), lm().playLog().Text());
  EXPECT_EQ(TextAt("MenuComplete/Image/Title"), "Daily challenge complete");
  EXPECT_FALSE(Shown("MessageBox"));
  // Not the map's: no campaign save, no campaign stars for the level.
  EXPECT_TRUE(Sent("SaveCampaignLevel").empty());
  EXPECT_EQ(MapProgressManager().LoadLevelStarsCount(3), 0);
}

TEST_F(DailyScene, TheServersRefusalsAreShownAndTheMenuComesBack) {
  // A second play of the day: refused at the start, the level does not start.
  startReply = "false|You have played today's challenge";
  Window("MenuPlay").Play();
  ASSERT_TRUE(world->te.RunUntilOnline([&] { return Shown("MessageBox"); }, 10));
  EXPECT_EQ(TextAt("MessageBox/Image/Text"), "You have played today's challenge");
  EXPECT_EQ(state(), GameState::Map);
  EXPECT_EQ(kelvra::Scenes::Active(), "daily");
  AnimationManager::Close("MessageBox");
  ASSERT_TRUE(RunUntil([] { return kelvra::Scenes::Active() == "login"; }, 5));
  EXPECT_FALSE(LevelStart::daily.has_value());
}

TEST_F(DailyScene, AStartGivenUpOnAtTheConnectionWindowLeadsBackToTheMenu) {
  startDown = true;
  Window("MenuPlay").Play();
  ASSERT_TRUE(world->te.RunUntilOnline([] { return ConnectionErrorGUI::IsOpen(); }, 10));
  world->te.Frames(10);
  EXPECT_EQ(kelvra::Scenes::Active(), "daily");  // waiting on the player's choice
  ConnectionErrorGUI::exit()->Click();
  ASSERT_TRUE(RunUntil([] { return kelvra::Scenes::Active() == "login"; }, 5));
}

TEST_F(DailyScene, AWinTheServerDidNotTakeIsToldToThePlayer) {
  saveReply = "false|This daily challenge has ended";
  Window("MenuPlay").Play();
  ASSERT_TRUE(world->te.RunUntilOnline([&] { return state() != GameState::Map; }, 10));
  ASSERT_TRUE(RunUntil([&] { return state() == GameState::Playing; }));
  lm().SetScore(900);
  lm().SetGameStatus(GameState::Win);
  ASSERT_TRUE(world->te.RunUntilOnline([&] { return Shown("MessageBox"); }, 10));
  EXPECT_EQ(TextAt("MessageBox/Image/Text"), "This daily challenge has ended");
}

}  // namespace
}  // namespace KelvraMatch::test
