// The feel of a level: long chains shake the board, sweep along the chain and throw shards; fired
// lines count as combo waves; the score rolls up. With reduce motion the information stays (the
// sweep, the counter, the score) and the movement goes (no shake, no shards, no rolling).
#include <cmath>
#include <cstdlib>

#include "BoardFixture.h"
#include "board/BoardEffects.h"
#include "common/Theme.h"
#include "engine/ui/ParticleBurst.h"
#include "engine/ui/Text.h"

namespace KelvraMatch::test {
namespace {

// A plain 7 by 7 board with 20 moves and four colours. Both chain tests start from it and paint
// row 3.
const std::string kLevel = LevelText("MODE 0\nSIZE 7/7\nLIMIT 0/20\nCOLOR LIMIT 4\nSTARS 100/200/300\nGETSTARS 3\n",
                                     std::vector<std::string>(7, "11 11 11 11 11 11 11"));

// The bool parameter is the reduce-motion setting, so every TEST_P below runs once with it off and
// once with it on.
class BoardFeelTest : public BoardTest, public ::testing::WithParamInterface<bool> {
 protected:
  bool reduceMotion() const { return GetParam(); }
  // Writes 0 as well as 1, so a full-motion run does not depend on what an earlier run left in the
  // preferences. It happens before the test body calls Start.
  void SetUp() override {
    BoardTest::SetUp();
    kelvra::Preferences::Instance().SetInt(Theme::kReduceMotionKey, reduceMotion() ? 1 : 0);
  }
  // Adds up the live particles of the nodes Shards0 to Shards5. A node that does not exist, or has
  // no burst, counts as 0, so this can be polled before shards are thrown.
  std::size_t LiveShards() {
    std::size_t n = 0;
    for (int c = 0; c < 6; ++c)
      if (auto* node = lm->LevelRoot()->Find("Effects/Shards" + std::to_string(c)))
        if (auto* burst = node->GetComponent<kelvra::ParticleBurst>()) n += burst->LiveCount();
    return n;
  }
  std::string ScoreText() {
    auto* n = te.Root().Find("**/TopPanel/Score");
    return n && n->GetComponent<kelvra::Text>() ? n->GetComponent<kelvra::Text>()->text() : "";
  }
};

TEST_P(BoardFeelTest, LongChainShakesSweepsThrowsShardsAndTheScoreRollsUp) {
  Start(kLevel);
  Paint({"", "", "", "0000000"});
  const kelvra::Vec2 rest = lm->LevelRoot()->localPosition();
  Drag({{0, 3}, {1, 3}, {2, 3}, {3, 3}, {4, 3}, {5, 3}});
  float maxShake = 0;
  std::size_t maxShards = 0;
  bool swept = false;
  te.RunUntil(
      [&] {
        maxShake = std::max(maxShake, BoardJuice::Instance().shakeOffset().Length());
        maxShards = std::max(maxShards, LiveShards());
        swept = swept || te.Root().Find("**/Juice/ChainSweep") != nullptr;
        return !lm->CycleRunning();
      },
      20);
  EXPECT_TRUE(swept) << "a long chain lights up along its path";
  EXPECT_EQ(maxShake > 0, !reduceMotion());
  EXPECT_EQ(maxShards > 0, !reduceMotion());
  te.RunFor(2);
  EXPECT_EQ(ScoreText(), std::to_string(lm->score())) << "the rolling score arrives at the score";
  EXPECT_FLOAT_EQ(lm->LevelRoot()->localPosition().x, rest.x) << "the shake leaves the board where it was";
  EXPECT_FLOAT_EQ(lm->LevelRoot()->localPosition().y, rest.y);
  EXPECT_EQ(LiveShards(), 0u);
  EXPECT_NE(te.Root().Find("**/TopPanel/Score")->GetComponent<RollingNumber>(), nullptr) << "the HUD's score rolls";
}

TEST_P(BoardFeelTest, FiredLineIsASecondWaveShownAsCombo) {
  Start(kLevel);
  Paint({"", "", "", "000"});
  Item* striped = At(1, 3);
  striped->NextType = ItemsTypes::HORIZONTAL_STRIPPED;
  striped->ChangeType();
  te.RunFor(1.5);
  ASSERT_EQ(striped->CurrentType, ItemsTypes::HORIZONTAL_STRIPPED);
  Drag({{0, 3}, {1, 3}, {2, 3}});
  std::string combo;
  bool beam = false;
  te.RunUntil(
      [&] {
        if (auto* n = te.Root().Find("**/Juice/Combo"); n && n->ActiveInHierarchy())
          combo = n->GetComponent<kelvra::Text>()->text();
        beam = beam || lm->LevelRoot()->Find("Effects/Line") != nullptr;
        return !lm->CycleRunning();
      },
      20);
  EXPECT_TRUE(beam) << "the fired line shows as a beam";
  EXPECT_GE(BoardJuice::Instance().combo(), 2);
  EXPECT_EQ(combo.rfind("Combo x", 0), 0u) << "found \"" << combo << "\"";
  te.RunFor(2);
  EXPECT_FALSE(te.Root().Find("**/Juice/Combo")->activeSelf()) << "the counter goes once the move is over";
}

TEST_P(BoardFeelTest, ScoreRollsUpToItsValueOrShowsItAtOnce) {
  kelvra::Node& n = te.Root().AddChild("Number");
  n.AddComponent<kelvra::Text>("0");
  auto& text = *n.GetComponent<kelvra::Text>();
  auto& roll = n.AddComponent<RollingNumber>();
  // Nothing is told to the RollingNumber directly: it has to notice the changed text during the
  // next step.
  text.SetText("500");  // as the HUD writes the score
  te.Step();
  if (reduceMotion()) {
    EXPECT_EQ(roll.shown(), 500);
  } else {
    EXPECT_GT(roll.shown(), 0);
    EXPECT_LT(roll.shown(), 500) << "rolls, does not jump";
  }
  te.RunFor(1);
  EXPECT_EQ(n.GetComponent<kelvra::Text>()->text(), "500");
  // Going down from 500 to 0 takes a single step in both settings; only the way up rolls.
  text.SetText("0");  // a new level starts from nothing at once
  te.Step();
  EXPECT_EQ(n.GetComponent<kelvra::Text>()->text(), "0");
}

INSTANTIATE_TEST_SUITE_P(Motion, BoardFeelTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "ReduceMotion" : "FullMotion"; });

}  // namespace
}  // namespace KelvraMatch::test
