// The effects on the board's pieces: the overlay of a striped piece (arrows sliding out and back,
// a glow, drawn just below the piece), the burst of a special piece going off, the end event of a
// piece's destroy animation and the board's entry. Each runs with and without reduce motion.
#include <cmath>

#include "BoardFixture.h"
#include "board/PieceEffects.h"
#include "common/Theme.h"
#include "engine/core/Time.h"

namespace KelvraMatch::test {
namespace {

const std::string kLevel = LevelText("MODE 0\nSIZE 7/7\nLIMIT 0/20\nCOLOR LIMIT 4\nSTARS 100/200/300\nGETSTARS 3\n",
                                     std::vector<std::string>(7, "11 11 11 11 11 11 11"));

// Runs each test twice, with the parameter saying whether reduce motion is on. The helpers make a
// striped piece, measure how far an arrow has slid and find the burst in progress.
class PieceEffectsTest : public BoardTest, public ::testing::WithParamInterface<bool> {
 protected:
  bool still() const { return GetParam(); }
  void SetUp() override {
    BoardTest::SetUp();
    // Written before a test starts its level, so the setting is in place when the pieces and their
    // effects are created.
    kelvra::Preferences::Instance().SetInt(Theme::kReduceMotionKey, still() ? 1 : 0);
  }
  // Turns the piece at this square into the given special kind by way of NextType and ChangeType,
  // then runs half a second so the change is complete before the caller looks at it. The pointer
  // is good only as long as the piece stays on the board.
  Item* MakeStriped(int col, int row, ItemsTypes kind) {
    Item* it = At(col, row);
    it->NextType = kind;
    it->ChangeType();
    te.RunFor(0.5);
    EXPECT_EQ(it->CurrentType, kind);
    return it;
  }
  // How far out an arrow is along the piece's axis.
  static float Out(const StripesWrappEffect& fx, kelvra::Node& arrow) {
    const kelvra::Vec2 p = arrow.localPosition();
    // The absolute value makes the two arrows comparable, as they lie on opposite sides of the
    // centre. 0 means the arrow is at its rest distance.
    return std::fabs(fx.horizontal() ? p.x : p.y) - StripesWrappEffect::kArrowRest;
  }
  // Returns the first burst still playing, or null if there is none, so callers wait for one
  // before using it.
  BombExplosion* PlayingBurst() {
    for (BombExplosion* b : lm->bombExplosions())
      if (b->playing()) return b;
    return nullptr;
  }
};

TEST_P(PieceEffectsTest, StripedPieceWearsArrowsAlongItsLineThatSlideOutAndBackAndAGlowTwiceItsSize) {
  Start(kLevel);
  for (ItemsTypes kind : {ItemsTypes::VERTICAL_STRIPPED, ItemsTypes::HORIZONTAL_STRIPPED}) {
    Item* it = MakeStriped(kind == ItemsTypes::VERTICAL_STRIPPED ? 1 : 4, 3, kind);
    ASSERT_NE(it->stripes(), nullptr);
    StripesWrappEffect& fx = *it->stripes();
    kelvra::Node& top = *fx.topArrow;
    kelvra::Node& bottom = *fx.bottomArrow;
    ASSERT_NE(fx.bombSelection1, nullptr);
    EXPECT_EQ(fx.bombSelection1->name(), "BombSelection");
    EXPECT_EQ(fx.bombSelection1->size(), fx.node().size() * 2);
    EXPECT_EQ(fx.bombSelection1->localPosition(), kelvra::Vec2{});
    EXPECT_EQ(fx.horizontal(), kind == ItemsTypes::HORIZONTAL_STRIPPED);
    // The arrows lie on the line the piece fires: its column, or its row.
    EXPECT_FLOAT_EQ(fx.horizontal() ? top.localPosition().y : top.localPosition().x, 0);
    EXPECT_GT(fx.horizontal() ? top.localPosition().x : top.localPosition().y, 0);
    EXPECT_LT(fx.horizontal() ? bottom.localPosition().x : bottom.localPosition().y, 0);
    EXPECT_EQ(top.EffectiveSortingOrder(), it->node().EffectiveSortingOrder() - 1);
    EXPECT_EQ(bottom.EffectiveSortingOrder(), it->node().EffectiveSortingOrder() - 1);

    // Sampled over two round trips: out by offset at the end of each second, back at the start.
    float lo = 1e9f, hi = -1e9f;
    // 240 steps at 60 a second are 4 s, two round trips of 2 s, so both ends of the slide are
    // sampled.
    for (int i = 0; i < 240; ++i) {
      te.Step();
      const float out = Out(fx, top);
      EXPECT_NEAR(out, Out(fx, bottom), 1e-5f) << "both arrows move together";
      lo = std::min(lo, out);
      hi = std::max(hi, out);
    }
    // With reduce motion the arrows stand still but not tucked in: they stay a little way out,
    // hence lo above 0. With motion they cover the full range from 0 to offset.
    if (still()) {
      EXPECT_FLOAT_EQ(lo, hi) << "reduce motion: the arrows rest";
      EXPECT_GT(lo, 0);
    } else {
      EXPECT_NEAR(lo, 0, 0.01f);
      EXPECT_NEAR(hi, fx.offset, 0.01f);
    }
    // Drawn in front (a bomb's flight, the tutorial): the overlay follows, one order below.
    it->DrawInFront(8);
    // The overlay takes over the piece's new order when a frame runs, so a step is needed before
    // the check.
    te.Step();
    EXPECT_EQ(top.EffectiveSortingOrder(), 7);
    it->DrawInFront(2);
    te.Step();
  }
  EXPECT_EQ(At(0, 0)->stripes(), nullptr) << "ordinary pieces wear no overlay";
}

TEST_P(PieceEffectsTest, ArrowsPingPongLinearlyOverOneSecondEachWay) {
  if (still()) GTEST_SKIP() << "the arrows do not move with reduce motion";
  Start(kLevel);
  StripesWrappEffect& fx = *MakeStriped(2, 2, ItemsTypes::VERTICAL_STRIPPED)->stripes();
  // Shift repeats every 2 s and is asked directly, without running the clock. At 2.75 s the arrows
  // are 0.75 s into the way out, 0.75 * 0.2 = 0.15; at 7.5 s they are 1.5 s into a round trip,
  // halfway back, which gives 0.1.
  const struct { double t; float out; } cases[] = {{0, 0}, {0.25, 0.05f}, {0.5, 0.1f}, {1.0, 0.2f},
                                                    {1.5, 0.1f}, {2.0, 0},    {2.75, 0.15f}, {7.5, 0.1f}};
  for (const auto& c : cases) EXPECT_NEAR(fx.Shift(c.t), c.out, 1e-5f) << "at " << c.t << " s";
}

TEST_P(PieceEffectsTest, UntouchedBoardLetsTheArrowsRestAndATouchSendsThemOutAgain) {
  if (still()) GTEST_SKIP() << "the arrows do not move with reduce motion";
  Start(kLevel);
  StripesWrappEffect& fx = *MakeStriped(2, 2, ItemsTypes::HORIZONTAL_STRIPPED)->stripes();
  // One full round trip on top of the doze time, so that arrows caught on their way out can come
  // back in first.
  te.RunFor(StripesWrappEffect::kDozeAfterSec + 2 * StripesWrappEffect::kLegSec);
  const kelvra::Vec2 rest = fx.topArrow->localPosition();
  EXPECT_NEAR(Out(fx, *fx.topArrow), 0, 1e-5f) << "tucked in";
  float moved = 0;
  // 120 steps last a whole round trip, so arrows that were still sliding would show up here.
  for (int i = 0; i < 120; ++i) {
    te.Step();
    moved = std::max(moved, (fx.topArrow->localPosition() - rest).Length());
  }
  EXPECT_EQ(moved, 0) << "an untouched board draws nothing for the arrows";
  // A pointer move is enough to wake the arrows. After half a second, half a leg, they should be
  // at half of offset; a slide that had gone on counting while they rested could be anywhere.
  kelvra::Input::PushPointerMove(lm->SquareCanvasCenter(0, 0));
  te.RunFor(0.5);
  EXPECT_NEAR(Out(fx, *fx.topArrow), fx.offset * 0.5f, 0.02f) << "out again, from the rest position";
}

TEST_P(PieceEffectsTest, SpecialPieceGoingOffBurstsGrowingTwentyfoldOverOneSecond) {
  Start(kLevel);
  // Puts three pieces of colour 0 side by side in row 3, so that the drag below is a valid chain
  // with the striped piece in its middle.
  Paint({"", "", "", "000"});
  MakeStriped(1, 3, ItemsTypes::HORIZONTAL_STRIPPED);
  Drag({{0, 3}, {1, 3}, {2, 3}});
  ASSERT_TRUE(te.RunUntil([&] { return PlayingBurst() != nullptr; }, 2)) << "the fired line bursts";
  BombExplosion& burst = *PlayingBurst();
  const double t0 = burst.startedAt();
  int bursting = 0;
  for (BombExplosion* b : lm->bombExplosions()) bursting += b->playing() ? 1 : 0;
  EXPECT_EQ(bursting, 1) << "lines fired together from one piece make one burst";
  te.RunUntil([&] { return kelvra::Time::Now() - t0 >= 0.5; }, 1);
  const float half = burst.node().localScale().x;
  // The scale grows linearly from 1 to kGrowth within a second; for a growth of 20 that is 1 + 19
  // * 0.5 = 10.5 at half time. The real elapsed time is used because RunUntil stops on the first
  // frame past 0.5 s.
  const float expected = still() ? BombExplosion::kStillScale
                                 : 1 + (BombExplosion::kGrowth - 1) * static_cast<float>(kelvra::Time::Now() - t0);
  EXPECT_NEAR(half, expected, 0.01f);
  te.RunUntil([&] { return kelvra::Time::Now() - t0 >= 0.98; }, 1);
  if (!still()) EXPECT_NEAR(burst.node().localScale().x, BombExplosion::kGrowth, 0.5f);
  te.RunFor(0.1);
  EXPECT_FALSE(burst.playing());
  // The burst's node is switched off and not destroyed, so the reference can still be read here.
  EXPECT_FALSE(burst.node().activeSelf()) << "gone after its second";
}

TEST_P(PieceEffectsTest, DestroyedPieceLeavesItsSquareOnlyWhenItsDestroyAnimationEnds) {
  Start(kLevel);
  Item* it = At(3, 3);
  // Turns false once the item is gone, which the raw pointer cannot show. The item is read through
  // the pointer only after the ref has been checked.
  kelvra::Ref<Item> ref(it);
  ASSERT_NE(it->node().GetComponent<ItemAnimEvents>(), nullptr);
  it->DestroyItem({});
  te.RunFor(0.1);
  ASSERT_TRUE(ref);
  EXPECT_FALSE(it->animationFinished) << "the animation is still playing";
  te.RunFor(0.3);
  EXPECT_FALSE(ref) << "the animation's end event let the destruction finish";
}

TEST_P(PieceEffectsTest, BoardSlidesInAndItsEntryEndsAfterOneSecondWithPrepareBoosts) {
  lm->SetLevelSource([](const std::string&) { return std::optional<std::string>(kLevel); });
  lm->SetGameStatus(GameState::PrepareGame);
  ASSERT_TRUE(te.RunUntil([&] { return lm->gameStatus() == GameState::WaitForPopup; }, 10));
  kelvra::Node& field = *lm->GameField();
  auto* anim = field.GetComponent<GameFieldAnim>();
  ASSERT_NE(anim, nullptr);
  ASSERT_TRUE(anim->playing());
  const float px = -7 * 1.6f * 0.5f + 0.8f;
  const double t0 = kelvra::Time::Now();
  float maxX = field.localPosition().x;
  te.RunUntil([&] {
    maxX = std::max(maxX, field.localPosition().x);
    return kelvra::Time::Now() - t0 >= 0.85;
  }, 1);
  EXPECT_EQ(lm->gameStatus(), GameState::WaitForPopup) << "the entry lasts a second";
  EXPECT_NEAR(field.localPosition().x, px, 1e-4f);
  EXPECT_NEAR(field.localPosition().y, 7 / 1.4f, 1e-4f);
  if (still())
    EXPECT_NEAR(maxX, px, 1e-4f) << "reduce motion: the board stands where it belongs";
  else
    EXPECT_GT(maxX, px + 10) << "the board comes in from the right";
  ASSERT_TRUE(te.RunUntil([&] { return lm->gameStatus() != GameState::WaitForPopup; }, 1));
  EXPECT_NEAR(kelvra::Time::Now() - t0, 1.0, 0.05);
  EXPECT_TRUE(lm->gameStatus() == GameState::PrepareBoosts || lm->gameStatus() == GameState::Playing)
      << GameStateName(lm->gameStatus());
}

// Bool() supplies false and true, and the lambda turns them into readable test name suffixes.
INSTANTIATE_TEST_SUITE_P(Motion, PieceEffectsTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "ReduceMotion" : "FullMotion"; });

}  // namespace
}  // namespace KelvraMatch::test
