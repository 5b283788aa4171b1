#include "BoardFixture.h"

namespace KelvraMatch::test {
namespace {

const std::vector<std::string> kPlain(5, "11 11 11 11 11");
// One block square and one cage, so that a blocks or cages goal has something to do.
const std::vector<std::string> kBlockAndCage = {"21 13 11 11 11", "11 11 11 11 11", "11 11 11 11 11",
                                                "11 11 11 11 11", "11 11 11 11 11"};

using LevelStateTest = BoardTest;

// The goal rules decide at the end of a move cycle; here the counters are set and the decision
// is asked for directly.
TEST_F(LevelStateTest, WinAndLossPerGoalKind) {
  const struct {
    const char* name;
    std::string header;
    std::function<void(LevelManager&)> setUp;
    int limit;
    GameState expected;
  } cases[] = {
      {"score goal of star 2 reached with moves left", "MODE 0\nGETSTARS 2\n", [](LevelManager& l) { l.SetScore(200); }, 5,
       GameState::PreWinAnimations},
      {"score goal short of star 2, moves left", "MODE 0\nGETSTARS 2\n", [](LevelManager& l) { l.SetScore(150); }, 5,
       GameState::Playing},
      {"score goal short, out of moves", "MODE 0\nGETSTARS 2\n", [](LevelManager& l) { l.SetScore(150); }, 0,
       GameState::GameOver},
      {"blocks cleared below star 1, moves left", "MODE 3\n", [](LevelManager& l) { l.SetScore(50); l.SetTargetBlocks(0); }, 5,
       GameState::Playing},
      {"blocks cleared below star 1, out of moves", "MODE 3\n",
       [](LevelManager& l) { l.SetScore(50); l.SetTargetBlocks(0); }, 0, GameState::GameOver},
      {"blocks cleared at star 1", "MODE 3\n", [](LevelManager& l) { l.SetScore(100); l.SetTargetBlocks(0); }, 5,
       GameState::PreWinAnimations},
      {"cages left", "MODE 4\n", [](LevelManager& l) { l.SetScore(500); l.SetTargetCages(1); }, 0, GameState::GameOver},
      {"cages broken", "MODE 4\n", [](LevelManager& l) { l.SetScore(500); l.SetTargetCages(0); }, 3,
       GameState::PreWinAnimations},
      {"items collected", "MODE 2\nCOLLECT COUNT 5/5\nCOLLECT ITEMS 0/1\n",
       [](LevelManager& l) {
         l.SetScore(500);
         for (int i = 0; i < static_cast<int>(l.settings().ingrTarget.size()); ++i) l.SetCollectLeft(i, 0);
       },
       3, GameState::PreWinAnimations},
      {"items left", "MODE 2\nCOLLECT COUNT 5/5\nCOLLECT ITEMS 0/1\n",
       [](LevelManager& l) { l.SetScore(500); l.SetCollectLeft(1, 1); }, 0, GameState::GameOver},
      {"ingredients collected", "MODE 1\nCOLLECT COUNT 2\n",
       [](LevelManager& l) { l.SetScore(500); l.SetCollectLeft(0, 0); }, 3, GameState::PreWinAnimations},
      {"bombs short", "MODE 5\nBOMBS 3/20\n", [](LevelManager& l) { l.SetScore(500); l.SetTargetBombs(2); }, 0,
       GameState::GameOver},
      {"bombs collected", "MODE 5\nBOMBS 3/20\n", [](LevelManager& l) { l.SetScore(500); l.SetTargetBombs(3); }, 2,
       GameState::PreWinAnimations},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    Start(LevelText(c.header + "SIZE 5/5\nLIMIT 0/20\nCOLOR LIMIT 5\nSTARS 100/200/300\n", kBlockAndCage));
    c.setUp(*lm);
    lm->SetLimit(c.limit);
    lm->CheckWinLose();
    EXPECT_EQ(lm->gameStatus(), c.expected) << GameStateName(lm->gameStatus());
    if (c.limit == 0) {
      EXPECT_EQ(lm->limit(), 0);
    }
  }
}

TEST_F(LevelStateTest, FinaleSendsFlowersForTheMovesLeftAndEndsInWin) {
  const struct {
    const char* header;
    int limitAtWin;
    int flowers;
  } cases[] = {
      {"MODE 0\nGETSTARS 1\nLIMIT 0/30\n", 12, 8},
      {"MODE 0\nGETSTARS 1\nLIMIT 0/30\n", 2, 2},
      {"MODE 0\nGETSTARS 1\nLIMIT 1/90\n", 40, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.header) + " left " + std::to_string(c.limitAtWin));
    SetUp();
    Start(LevelText(std::string(c.header) + "SIZE 5/5\nCOLOR LIMIT 5\nSTARS 100/200/300\n", kPlain));
    lm->SetLimit(c.limitAtWin);
    lm->SetScore(120);
    lm->CheckWinLose();
    ASSERT_EQ(lm->gameStatus(), GameState::PreWinAnimations);
    ASSERT_TRUE(te.RunUntil([&] { return lm->gameStatus() == GameState::Win; }, 120));
    EXPECT_EQ(lm->flowersSent(), c.flowers);
    EXPECT_EQ(lm->limit(), 0);
    EXPECT_TRUE(lm->GetAllExtraItems().empty());
    EXPECT_GE(lm->stars(), 1);
    EXPECT_EQ(kelvra::Preferences::Instance().GetInt("Campaign_Level.001.StarsCount"), lm->stars());
  }
}

TEST_F(LevelStateTest, TimeRunsOnlyWhilePlaying) {
  lm->SetLevelSource([](const std::string&) {
    return std::optional<std::string>(
        LevelText("MODE 0\nGETSTARS 3\nSIZE 5/5\nLIMIT 1/30\nCOLOR LIMIT 5\nSTARS 1000/2000/3000\n", kPlain));
  });
  lm->SetGameStatus(GameState::PrepareGame);
  // Targets banner and board entry: no time passes.
  ASSERT_TRUE(te.RunUntil([&] { return lm->gameStatus() == GameState::Playing; }, 10));
  EXPECT_GE(lm->limit(), 29);
  const int atStart = lm->limit();
  te.RunFor(3.05);
  EXPECT_EQ(lm->limit(), atStart - 3);
  lm->SetGameStatus(GameState::Pause);
  te.RunFor(5);
  EXPECT_EQ(lm->limit(), atStart - 3);
  kelvra::Time::SetScale(1);
  lm->SetGameStatus(GameState::Playing);
  te.RunFor(2.05);
  EXPECT_EQ(lm->limit(), atStart - 5);
  // Out of time: lost.
  ASSERT_TRUE(te.RunUntil([&] { return lm->gameStatus() == GameState::GameOver; }, 40));
  EXPECT_EQ(lm->limit(), 0);
}

TEST_F(LevelStateTest, TheSecondsOfATimedLevelFallAtTheSameTimesAtAnyFrameRate) {
  // Counted from the timer's start, not from the frame that ended the second before: a slow
  // frame rate loses no seconds (a replay on other frames meets each second where the game did).
  for (const double frameSec : {1.0 / 144, 1.0 / 60, 0.3}) {
    SCOPED_TRACE(frameSec);
    Start(LevelText("MODE 0\nGETSTARS 3\nSIZE 5/5\nLIMIT 1/60\nCOLOR LIMIT 5\nSTARS 1000/2000/3000\n", kPlain));
    const int atStart = lm->limit();
    const double from = kelvra::Time::Now();
    while (kelvra::Time::Now() - from < 12.5) te.Step(frameSec);
    EXPECT_GE(atStart - lm->limit(), 12);
    EXPECT_LE(atStart - lm->limit(), 13);
  }
}

TEST_F(LevelStateTest, DamagedOrMissingLevelDoesNotStart) {
  for (const char* text : {"MODE 0\nSIZE 2/1\n11 11\n", ""}) {
    SCOPED_TRACE(text);
    std::string error;
    auto sub = LevelManager::OnLevelError.Connect([&](const std::string& e) { error = e; });
    lm->SetLevelSource([text](const std::string&) {
      return *text ? std::optional<std::string>(text) : std::nullopt;
    });
    // Opened straight from the map, as a development start does.
    kelvra::Preferences::Instance().SetInt("Campaign_OpenLevelTest", 1);
    lm->SetGameStatus(GameState::Map);
    te.Frames(3);
    EXPECT_EQ(lm->gameStatus(), GameState::Map);
    EXPECT_NE(error.find("could not be loaded"), std::string::npos);
    EXPECT_TRUE(lm->GetSquares().empty());
  }
}

TEST_F(LevelStateTest, TestKeyOpensTheLevelOnceFromTheMap) {
  auto& prefs = kelvra::Preferences::Instance();
  prefs.SetInt("Campaign_OpenLevelTest", 1);
  lm->SetLevelSource([](const std::string&) {
    return std::optional<std::string>(LevelText("MODE 0\nGETSTARS 1\nSIZE 5/5\nSTARS 1/2/3\n", kPlain));
  });
  lm->SetGameStatus(GameState::Map);
  EXPECT_EQ(lm->gameStatus(), GameState::PrepareGame);
  EXPECT_EQ(prefs.GetInt("Campaign_OpenLevelTest"), 0);
  EXPECT_EQ(lm->currentLevel(), 1);   // open level 0 means level 1
}

TEST_F(LevelStateTest, PreLevelBoostsApplyBeforePlay) {
  lm->SetPreBoostCount(BoostType::Stripes, 2);
  lm->SetPreBoostCount(BoostType::Colorful_bomb, 1);
  Start(LevelText("MODE 0\nGETSTARS 3\nSIZE 5/5\nLIMIT 0/20\nCOLOR LIMIT 5\nSTARS 10000/20000/30000\n", kPlain));
  te.RunFor(0.5);
  EXPECT_EQ(CountPieces(ItemsTypes::VERTICAL_STRIPPED) + CountPieces(ItemsTypes::HORIZONTAL_STRIPPED), 2);
  EXPECT_EQ(lm->PreBoostCount(BoostType::Stripes), 0);
  EXPECT_EQ(lm->PreBoostCount(BoostType::Colorful_bomb), 0);
}

TEST_F(LevelStateTest, LeavingTheSceneDuringAMoveCycleAndReturning) {
  Start(LevelText("MODE 0\nGETSTARS 3\nSIZE 5/5\nLIMIT 0/20\nSTARS 10000/20000/30000\n", kPlain));
  Paint({"00034", "23401", "40123", "12340", "34012"});
  Drag({{0, 0}, {1, 0}, {2, 0}});
  te.Frames(10);
  ASSERT_TRUE(lm->CycleRunning());
  kelvra::Scenes::Register("empty", [](kelvra::Node& root) { root.AddChild("Empty"); });
  kelvra::Scenes::Load("empty");
  te.Frames(5);
  EXPECT_EQ(LevelManager::TryInstance(), nullptr);
  kelvra::Scenes::Load("game");
  te.Frames(3);
  ASSERT_NE(LevelManager::TryInstance(), nullptr);
  EXPECT_EQ(LevelManager::Instance().gameStatus(), GameState::Map);
}

// A level prepared again while the last board's finale is still on its way (the level was won
// with moves left): the finale ends with its board and neither spends the new level's moves nor
// wins it.
TEST_F(LevelStateTest, PreparingTheLevelAgainEndsTheWorkOfTheLastBoard) {
  const std::string level = LevelText("MODE 0\nGETSTARS 1\nSIZE 5/5\nLIMIT 0/20\nSTARS 100/200/300\n", kPlain);
  Start(level);
  lm->SetScore(150);
  lm->CheckWinLose();
  ASSERT_EQ(lm->gameStatus(), GameState::PreWinAnimations);
  lm->SetGameStatus(GameState::PrepareGame);
  ASSERT_TRUE(te.RunUntil([&] { return lm->gameStatus() == GameState::Playing; }, 10));
  te.RunFor(15);
  EXPECT_EQ(lm->gameStatus(), GameState::Playing) << GameStateName(lm->gameStatus());
  EXPECT_EQ(lm->limit(), 20);
  EXPECT_EQ(lm->score(), 0);
}

}  // namespace
}  // namespace KelvraMatch::test
