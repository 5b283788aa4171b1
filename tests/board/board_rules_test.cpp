#include "BoardFixture.h"

#include "board/HighlightManager.h"
#include "board/TipsManager.h"

namespace KelvraMatch::test {
namespace {

const std::string k5x5 = "MODE 0\nSIZE 5/5\nLIMIT 0/20\nCOLOR LIMIT 5\nSTARS 10000/20000/30000\nGETSTARS 3\n";
const std::vector<std::string> kPlain(5, "11 11 11 11 11");
// No two equal neighbours in any direction: colour (col + 2 row) mod 5.
const std::vector<std::string> kDead = {"01234", "23401", "40123", "12340", "34012"};

using ChainTest = BoardTest;

TEST_F(ChainTest, AcceptsNeighboursInEightDirectionsOnly) {
  Start(LevelText(k5x5, kPlain));
  Paint({"01034", "20401", "40123", "12340", "34012"});
  // (0,0) and (2,0) are both colour 0 but two squares apart: refused. (1,1) is a diagonal neighbour.
  Drag({{0, 0}, {2, 0}}, false);
  EXPECT_EQ(lm->chainLength(), 1);
  Drag({{0, 0}, {1, 1}, {2, 0}}, false);
  EXPECT_EQ(lm->chainLength(), 3);
  // Onto another piece of the chain does nothing; back onto the second-to-last removes the last.
  kelvra::Input::PushPointerMove(lm->SquareCanvasCenter(0, 0));
  te.Step();
  EXPECT_EQ(lm->chainLength(), 3);
  kelvra::Input::PushPointerMove(lm->SquareCanvasCenter(1, 1));
  te.Step();
  EXPECT_EQ(lm->chainLength(), 2);
  EXPECT_FALSE(At(2, 0)->awaken);
}

TEST_F(ChainTest, ALevelThatEndedDuringADragLeavesNothingOfItToTheNextOne) {
  Start(LevelText(k5x5, kPlain));
  Paint({"00034", "23401", "40123", "12340", "34012"});
  Drag({{0, 0}, {1, 0}}, false);   // colour 0 held when the level stops
  lm->SetGameStatus(GameState::GameOver);
  kelvra::Input::PushPointerUp(lm->SquareCanvasCenter(1, 0));
  te.Frames(2);
  lm->SetGameStatus(GameState::Map);   // the failed window's way back, then the next level
  te.Frames(2);
  Start(LevelText(k5x5, kPlain));
  Paint({"11134", "23401", "40123", "12340", "34012"});
  Drag({{0, 0}, {1, 0}, {2, 0}});   // colour 1: taken at once
  EXPECT_EQ(lm->moveID(), 1);
}

TEST_F(ChainTest, TwoPiecesDoNotMakeAMove) {
  Start(LevelText(k5x5, kPlain));
  Paint({"00234", "23401", "40123", "12340", "34012"});
  const auto a = At(0, 0)->serial;
  Drag({{0, 0}, {1, 0}});
  te.RunFor(1);
  EXPECT_EQ(lm->limit(), 20);
  EXPECT_EQ(lm->moveID(), 0);
  EXPECT_EQ(At(0, 0)->serial, a);
  EXPECT_FALSE(At(0, 0)->awaken);
  EXPECT_EQ(lm->chainLength(), 0);
}

TEST_F(ChainTest, ReleasedChainIsOneMoveAndScoresItsPieces) {
  Start(LevelText(k5x5, kPlain));
  Paint({"00034", "23401", "40123", "12340", "34012"});
  Drag({{0, 0}, {1, 0}, {2, 0}});
  EXPECT_TRUE(lm->DragBlocked()) << GameStateName(lm->gameStatus()) << lm->AcceptsInput() << lm->MoveResolving() << lm->CycleRunning();
  EXPECT_EQ(lm->limit(), 19);
  ASSERT_TRUE(Settle());
  EXPECT_EQ(lm->score(), 30);
  // The board is full again.
  EXPECT_EQ(lm->GetItems().size(), 25u);
}

TEST_F(ChainTest, SixthPieceLightsUnlessCagedThenTheSeventh) {
  const std::vector<std::string> grid = {"11 11 11 11 11", "11 11 11 11 13", "11 11 11 11 11", "11 11 11 11 11",
                                         "11 11 11 11 11"};
  for (bool caged : {false, true}) {
    SCOPED_TRACE(caged ? "6th in a cage" : "no cage");
    SetUp();
    Start(LevelText("MODE 0\nSIZE 5/5\nLIMIT 0/20\nCOLOR LIMIT 5\nSTARS 10000/20000/30000\nGETSTARS 3\nCAGE 9\n",
                    caged ? grid : kPlain));
    Paint({"00000", "23400", "40123", "12340", "34012"});
    // Path: (0,0) (1,0) (2,0) (3,0) (4,0) (4,1) (3,1).
    Drag({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {4, 1}, {3, 1}}, false);
    ASSERT_EQ(lm->chainLength(), 7);
    EXPECT_EQ(At(4, 1)->lit(), !caged);
    EXPECT_EQ(At(3, 1)->lit(), caged);
    kelvra::Input::PushPointerUp(lm->SquareCanvasCenter(3, 1));
    te.Frames(2);
    ASSERT_TRUE(Settle());
  }
}

TEST_F(ChainTest, TwelvePiecesSendTwoFlowersThatMakeStripedPieces) {
  Start(LevelText(k5x5, kPlain));
  Paint({"00000", "23400", "00000", "12340", "34012"});
  Drag({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {4, 1}, {3, 1}, {4, 2}, {3, 2}, {2, 2}, {1, 2}, {0, 2}});
  ASSERT_TRUE(Settle());
  te.RunFor(0.5);   // the last piece takes its new kind
  EXPECT_EQ(lm->flowersSent(), 2);
  EXPECT_EQ(CountPieces(ItemsTypes::VERTICAL_STRIPPED) + CountPieces(ItemsTypes::HORIZONTAL_STRIPPED), 2);
}

TEST_F(ChainTest, TwoStripedPiecesInAChainClearTheEndsRowAndColumn) {
  Start(LevelText(k5x5, kPlain));
  Paint({"00034", "23401", "40123", "12340", "34012"});
  for (auto [c, t] : {std::pair{0, ItemsTypes::HORIZONTAL_STRIPPED}, std::pair{1, ItemsTypes::VERTICAL_STRIPPED}}) {
    At(c, 0)->NextType = t;
    At(c, 0)->ChangeType();
  }
  te.RunFor(0.5);
  ASSERT_TRUE(IsStriped(At(0, 0)->CurrentType));
  std::vector<std::uint64_t> doomed;
  for (int i = 0; i < 5; ++i) {
    doomed.push_back(At(i, 0)->serial);
    doomed.push_back(At(2, i)->serial);
  }
  const std::uint64_t bystander = At(4, 4)->serial;
  // The chain ends on (2,0): row 0 and column 2 go.
  Drag({{0, 0}, {1, 0}, {2, 0}});
  ASSERT_TRUE(Settle());
  std::vector<std::uint64_t> now;
  for (Item* it : lm->GetItems()) now.push_back(it->serial);
  for (auto id : doomed) EXPECT_EQ(std::count(now.begin(), now.end(), id), 0);
  EXPECT_EQ(At(4, 4)->serial, bystander);
}

TEST_F(ChainTest, NoChainIsAcceptedWhileAFlowerOfTheLastMoveFlies) {
  // Three colours: the refilled board always has a move, so no reshuffle comes in between.
  Start(LevelText("MODE 0\nSIZE 5/5\nLIMIT 0/20\nCOLOR LIMIT 3\nSTARS 10000/20000/30000\nGETSTARS 3\n", kPlain));
  Paint({"00000", "xxxx0"});
  // Six pieces send a flower, which sets off when the move's cycle has ended.
  Drag({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {4, 1}});
  ASSERT_TRUE(te.RunUntil([&] { return !lm->CycleRunning() && lm->FlowersFlying(); }, 10));
  EXPECT_TRUE(lm->DragBlocked());
  EXPECT_FALSE(lm->AcceptsInput());
  // A chain drawn during the flight is not a move.
  Paint({"111"});
  Drag({{0, 0}, {1, 0}, {2, 0}});
  EXPECT_EQ(lm->moveID(), 1);
  EXPECT_EQ(lm->limit(), 19);
  // Once it has landed, the next chain is one; during that move's cycle input stays blocked.
  ASSERT_TRUE(Settle());
  Paint({"111"});
  Drag({{0, 0}, {1, 0}, {2, 0}});
  EXPECT_EQ(lm->moveID(), 2);
  while (lm->CycleRunning()) {
    EXPECT_FALSE(lm->AcceptsInput());
    te.Step();
  }
}

TEST_F(ChainTest, HandlesOfDestroyedPiecesStayEmptyWhenTheRefillReusesTheirAddresses) {
  Start(LevelText(k5x5, kPlain));
  Paint({"00034", "23401", "40123", "12340", "34012"});
  std::vector<kelvra::Ref<Item>> refs;
  std::vector<const Item*> addresses;
  for (int c = 0; c < 3; ++c) {
    refs.emplace_back(At(c, 0));
    addresses.push_back(At(c, 0));
  }
  Drag({{0, 0}, {1, 0}, {2, 0}});
  ASSERT_TRUE(Settle());
  int reused = 0;
  for (std::size_t i = 0; i < refs.size(); ++i) {
    EXPECT_EQ(refs[i].Get(), nullptr);
    for (Item* it : lm->GetItems())
      if (it == addresses[i]) {
        ++reused;
        EXPECT_EQ(kelvra::Ref<Item>(it).Get(), it);   // the new piece at that address has its own handle
      }
  }
  // The refill makes pieces of the same size right after the old ones are freed, so the allocator
  // usually hands their addresses out again (not under a sanitizer's quarantine): the case a raw
  // pointer cannot tell apart.
  RecordProperty("addresses reused", reused);
}

using DamageTest = BoardTest;

TEST_F(DamageTest, DoubleBlockNeedsTwoDestroyedPieces) {
  Start(LevelText(k5x5, {"61 11 11 11 11", "11 11 11 11 11", "11 11 11 11 11", "11 11 11 11 11", "11 11 11 11 11"}));
  EXPECT_EQ(lm->TargetBlocks(), 2);
  Square* s = lm->GetSquare(0, 0);
  s->DestroyBlock();
  EXPECT_EQ(s->type, SquareTypes::BLOCK);
  EXPECT_EQ(lm->TargetBlocks(), 1);
  s->DestroyBlock();
  EXPECT_EQ(s->type, SquareTypes::EMPTY);
  EXPECT_EQ(lm->TargetBlocks(), 0);
  s->DestroyBlock();
  EXPECT_EQ(lm->TargetBlocks(), 0);
}

TEST_F(DamageTest, SolidLayersBreakFromOrthogonalNeighboursOnly) {
  Start(LevelText(k5x5, {"11 11 11 11 11", "11 15 11 11 11", "11 11 11 11 11", "11 11 11 11 11", "11 11 11 11 11"}));
  Square* solid = lm->GetSquare(1, 1);
  ASSERT_EQ(solid->type, SquareTypes::SOLIDBLOCK);
  ASSERT_EQ(solid->block.size(), 2u);
  lm->GetSquare(0, 0)->DestroyBlock();   // diagonal
  EXPECT_EQ(solid->block.size(), 2u);
  lm->GetSquare(1, 0)->DestroyBlock();   // above
  EXPECT_EQ(solid->block.size(), 1u);
  EXPECT_EQ(solid->type, SquareTypes::SOLIDBLOCK);
  lm->GetSquare(2, 1)->DestroyBlock();   // right
  EXPECT_EQ(solid->type, SquareTypes::EMPTY);
}

TEST_F(DamageTest, CageLosesHitPointsEqualToTheChainLength) {
  const struct {
    int cageHP;
    std::vector<std::pair<int, int>> chain;
    int hpAfter;
    bool pieceKept;
  } cases[] = {
      {3, {{0, 0}, {1, 0}}, 3, true},           // two pieces are no move at all
      {4, {{0, 0}, {1, 0}, {2, 0}}, 1, true},   // 4 - 3
      {3, {{0, 0}, {1, 0}, {2, 0}}, 0, false},  // broken
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("cage " + std::to_string(c.cageHP) + ", chain " + std::to_string(c.chain.size()));
    SetUp();
    Start(LevelText("MODE 4\nSIZE 5/5\nLIMIT 0/20\nCOLOR LIMIT 5\nSTARS 10/20/30\nCAGE " + std::to_string(c.cageHP) + "\n",
                    {"13 11 11 11 11", "11 11 11 11 11", "11 11 11 11 11", "11 11 11 11 11", "11 11 11 11 11"}));
    Paint({"00034", "23401", "40123", "12340", "34012"});
    const auto caged = At(0, 0)->serial;
    Drag(c.chain);
    ASSERT_TRUE(Settle());
    Square* s = lm->GetSquare(0, 0);
    EXPECT_EQ(s->cageHP, c.hpAfter);
    ASSERT_NE(At(0, 0), nullptr);
    EXPECT_EQ(At(0, 0)->serial == caged, c.pieceKept);
    EXPECT_EQ(s->type == SquareTypes::WIREBLOCK, c.pieceKept);
    EXPECT_EQ(lm->TargetCages(), c.pieceKept ? 1 : 0);
  }
}

using FallTest = BoardTest;

TEST_F(FallTest, PiecesFallThroughHolesButNeverIntoCages) {
  // Column 0: a hole at row 2. Column 1: a cage at row 2.
  Start(LevelText("MODE 0\nSIZE 5/5\nLIMIT 0/20\nCOLOR LIMIT 5\nSTARS 10000/20000/30000\nGETSTARS 3\nCAGE 9\n",
                  {"11 11 11 11 11", "11 11 11 11 11", "06 13 11 11 11", "11 11 11 11 11", "11 11 11 11 11"}));
  Paint({"12340", "34012", ".0123", "00023", "23401"});
  const auto aboveHole = At(0, 1)->serial;
  const auto aboveCage = At(1, 1)->serial;
  // Clear (0,3) (1,3) (2,3): the piece above the hole drops to (0,3); nothing enters the cage.
  Drag({{0, 3}, {1, 3}, {2, 3}});
  ASSERT_TRUE(Settle());
  ASSERT_NE(At(0, 3), nullptr);
  EXPECT_EQ(At(0, 3)->serial, aboveHole);
  EXPECT_EQ(At(0, 2), nullptr);
  ASSERT_NE(At(1, 1), nullptr);
  EXPECT_EQ(At(1, 1)->serial, aboveCage);
}

TEST_F(FallTest, IngredientAtTheBottomIsCollected) {
  Start(LevelText("MODE 1\nSIZE 5/5\nLIMIT 0/20\nCOLOR LIMIT 5\nSTARS 10/20/30\nCOLLECT COUNT 1\n", kPlain));
  // Make (0,3) an ingredient of kind 0, clear the piece below it.
  Paint({"12340", "34012", "01234", "12340", "00034"});
  At(0, 3)->SetIngr(0);
  ASSERT_EQ(lm->settings().ingrTarget[0].count, 1);
  Drag({{0, 4}, {1, 4}, {2, 4}});
  ASSERT_TRUE(te.RunUntil([&] { return lm->gameStatus() != GameState::Playing; }, 30));
  EXPECT_EQ(lm->settings().ingrTarget[0].count, 0);
  EXPECT_TRUE(lm->gameStatus() == GameState::PreWinAnimations || lm->gameStatus() == GameState::Win);
}

TEST_F(FallTest, GrowingBlocksSpreadAtMostOncePerMove) {
  Start(LevelText(k5x5, {"18 11 11 11 18", "11 11 11 11 11", "11 11 11 11 11", "11 11 11 11 11", "18 11 11 11 18"}));
  auto growing = [&] {
    int n = 0;
    for (Square* s : lm->GetSquares()) n += s->type == SquareTypes::THRIVING ? 1 : 0;
    return n;
  };
  ASSERT_EQ(growing(), 4);
  int before = growing();
  for (int move = 0; move < 6; ++move) {
    Paint({".1234", "23401", "00023", "12340", ".3401"});
    Drag({{0, 2}, {1, 2}, {2, 2}});
    ASSERT_TRUE(Settle());
    const int now = growing();
    EXPECT_LE(now - before, 1);
    before = now;
  }
}

using ReshuffleTest = BoardTest;

TEST_F(ReshuffleTest, DeadBoardIsRefilledAndPlayResumes) {
  Start(LevelText(k5x5, kPlain));
  Paint(kDead);
  std::vector<std::uint64_t> old;
  for (Item* it : lm->GetItems()) old.push_back(it->serial);
  bool sawRegen = false;
  ASSERT_TRUE(te.RunUntil([&] {
    sawRegen = sawRegen || lm->gameStatus() == GameState::RegenLevel;
    return sawRegen && lm->gameStatus() == GameState::Playing;
  }, 10));
  te.Frames(2);
  for (Item* it : lm->GetItems()) EXPECT_EQ(std::count(old.begin(), old.end(), it->serial), 0);
  EXPECT_EQ(lm->GetItems().size(), 25u);
  EXPECT_EQ(CountPieces(ItemsTypes::BOMB), 0);
}

}  // namespace
}  // namespace KelvraMatch::test

namespace KelvraMatch::test {
namespace {

using SpecialTest = BoardTest;

TEST_F(SpecialTest, BombAtZeroLosesTheLevel) {
  Start(LevelText("MODE 5\nSIZE 5/5\nLIMIT 0/20\nCOLOR LIMIT 5\nSTARS 10/20/30\nBOMBS 1/1\n", kPlain));
  te.RunFor(1.5);
  ASSERT_EQ(CountPieces(ItemsTypes::BOMB), 1);
  // Any move that leaves the bomb standing ticks it down to 0.
  const int row = lm->GetAllExtraItems()[0]->square->row == 4 ? 0 : 4;
  for (int c = 0; c < 3; ++c) At(c, row)->SetColor(0);
  Drag({{0, row}, {1, row}, {2, row}});
  ASSERT_TRUE(te.RunUntil([&] { return lm->gameStatus() == GameState::GameOver; }, 20)) << GameStateName(lm->gameStatus());
}

TEST_F(SpecialTest, LineReachingAStripedPieceFiresItCrosswise) {
  Start(LevelText(k5x5, kPlain));
  Paint({"00034", "23401", "40123", "12340", "34012"});
  // (2,0) ends the chain and is horizontal-striped: it clears row 0, where (4,0) is also
  // horizontal-striped and so clears its column.
  for (int c : {2, 4}) {
    At(c, 0)->NextType = ItemsTypes::HORIZONTAL_STRIPPED;
    At(c, 0)->ChangeType();
  }
  te.RunFor(0.5);
  std::vector<std::uint64_t> column4;
  for (int r = 0; r < 5; ++r) column4.push_back(At(4, r)->serial);
  const std::uint64_t bystander = At(0, 4)->serial;
  Drag({{0, 0}, {1, 0}, {2, 0}});
  ASSERT_TRUE(Settle());
  std::vector<std::uint64_t> now;
  for (Item* it : lm->GetItems()) now.push_back(it->serial);
  for (auto id : column4) EXPECT_EQ(std::count(now.begin(), now.end(), id), 0);
  EXPECT_EQ(At(0, 4)->serial, bystander);
}

}  // namespace
}  // namespace KelvraMatch::test

namespace KelvraMatch::test {
namespace {

using GridTest = BoardTest;

TEST_F(GridTest, QueriesAtEdgesAndAroundCages) {
  // A cage at (1,1); solid blocks fill the rest of row 0 but (0,0) and (1,0).
  Start(LevelText("MODE 0\nGETSTARS 3\nSIZE 3/3\nLIMIT 0/20\nCOLOR LIMIT 5\nSTARS 10000/20000/30000\nCAGE 9\n",
                  {"11 11 14", "11 13 14", "14 14 14"}));
  const auto around = lm->GetSquaresAround(*lm->GetSquare(0, 0));
  ASSERT_EQ(around.size(), 9u);
  EXPECT_EQ(around[0], lm->GetSquare(0, 0));   // clamped: the corner repeats
  EXPECT_EQ(around[4], lm->GetSquare(0, 0));
  EXPECT_EQ(around[8], lm->GetSquare(1, 1));
  // Ordinary candidates: (0,0), (1,0), (0,1); the caged piece is not one.
  EXPECT_EQ(lm->GetRandomItems(5).size(), 3u);
  // An empty cage square is not refilled from the top (a blocker stands above), only by a full refill.
  Square* underCage = lm->GetSquare(1, 1);
  underCage->item->Remove(false);
  te.Frames(1);
  lm->GenerateNewItems(true);
  EXPECT_EQ(underCage->item, nullptr);
  lm->GenerateNewItems(false);
  EXPECT_NE(underCage->item, nullptr);
}

}  // namespace
}  // namespace KelvraMatch::test
