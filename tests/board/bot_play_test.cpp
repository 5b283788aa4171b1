// The play bot: chain choice on small fixed boards, its level lists, and a real level played to a win.
#include <gtest/gtest.h>

#include <set>

#include "bot/BotCli.h"
#include "bot/BotRunner.h"
#include "bot/ChainPlanner.h"
#include "engine/core/Log.h"

namespace KelvraMatch {

void PrintTo(const BotPos& p, std::ostream* os) { *os << "(" << p.col << "," << p.row << ")"; }

namespace {

// Every candidate must be a chain the board would accept: one colour, neighbours in the eight
// directions, no square twice, three pieces or more, nothing that cannot be chained.
void ExpectDrawable(const BotBoard& b, const std::vector<BotPos>& chain) {
  ASSERT_GE(chain.size(), 3u);
  std::set<std::pair<int, int>> seen;
  for (std::size_t i = 0; i < chain.size(); ++i) {
    const BotCell& c = b.At(chain[i]);
    EXPECT_TRUE(c.Chainable());
    EXPECT_EQ(c.colour, b.At(chain[0]).colour);
    EXPECT_TRUE(seen.insert({chain[i].col, chain[i].row}).second) << "square used twice";
    if (i > 0) {
      EXPECT_TRUE(ChainPlanner::Adjacent(chain[i - 1], chain[i]));
    }
  }
}

struct PlanCase {
  const char* name;
  Target target;
  const char* board;
  std::vector<int> collectLeft, collectColour;
  BotPos mustInclude;
  std::optional<BotPos> mustEndAt = std::nullopt;
  std::size_t minLength = 3;
};

TEST(ChainPlanner, PicksTheChainThatServesTheGoal) {
  const std::vector<PlanCase> cases = {
      {"score: the longest chain", Target::SCORE, "a a a b / b b b b / c a c c", {}, {}, {3, 0}, {}, 5},
      {"blocks: pieces on block layers beat a longer chain", Target::BLOCKS,
       "a a a a / b d b d / cb cb cb d", {}, {}, {0, 2}},
      {"cages: a chain long enough to break the cage", Target::CAGES, "ac2 a a a / b b d b / d d b d", {}, {},
       {0, 0}, {}, 4},
      {"items: the colour the goal asks for", Target::ITEMS, "a a a a / b b b d / d c d c", {3}, {1}, {0, 1}},
      {"collect: pieces under an ingredient", Target::COLLECT, "I0 d c / a b d / a b c / a b d", {1}, {}, {0, 3}},
      {"bombs: the bomb about to go off", Target::BOMBS, "ax1 a a b / b b b b / c d c d", {}, {}, {0, 0}},
      {"stripes fire from the last piece: end in the row of blocks", Target::BLOCKS,
       "a b c d / b ah d c / a eb eb eb", {}, {}, {1, 1}, BotPos{0, 2}},
  };
  for (const PlanCase& c : cases) {
    SCOPED_TRACE(c.name);
    BotBoard b = ParseBotBoard(c.board);
    b.target = c.target;
    b.collectLeft = c.collectLeft;
    b.collectColour = c.collectColour;
    ChainPlanner planner;
    for (const BotChain& cand : planner.Candidates(b)) ExpectDrawable(b, cand.cells);
    std::mt19937 rng(7);
    const BotChain best = planner.Best(b, rng);
    ASSERT_FALSE(best.cells.empty());
    ExpectDrawable(b, best.cells);
    EXPECT_GE(best.cells.size(), c.minLength);
    bool included = false;
    for (const BotPos& p : best.cells) included = included || p == c.mustInclude;
    EXPECT_TRUE(included) << "chain misses square " << c.mustInclude.col << "," << c.mustInclude.row;
    if (c.mustEndAt) {
      EXPECT_EQ(best.cells.back(), *c.mustEndAt);
    }
  }
}

TEST(ChainPlanner, FindsNothingWithoutThreeConnectedPieces) {
  // Pairs only, an ingredient that cannot be chained, and a hole between two same-coloured pieces.
  BotBoard b = ParseBotBoard("a a b / b I0 c / c # a");
  std::mt19937 rng(1);
  EXPECT_TRUE(ChainPlanner().Best(b, rng).cells.empty());
  EXPECT_TRUE(ChainPlanner().Candidates(b).empty());
}

TEST(BotCommandLine, ReadsLevelLists) {
  const std::vector<std::pair<const char*, std::optional<std::vector<int>>>> cases = {
      {"7", std::vector<int>{7}},
      {"1-3", std::vector<int>{1, 2, 3}},
      {"1-2,5,9-10", std::vector<int>{1, 2, 5, 9, 10}},
      {"", std::nullopt},   {"0", std::nullopt},  {"3-1", std::nullopt}, {"x", std::nullopt},
      {"1,", std::nullopt}, {"1-", std::nullopt}, {"-2", std::nullopt},  {"10000", std::nullopt},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(ParseLevelList(text), expected);
  }
}

TEST(BotRunner, WinsTheFirstCampaignLevelWithAFixedSeed) {
  kelvra::LogCapture quiet;
  BotRunner runner(BotRunner::Options{});
  const BotRunResult r = runner.Play(false, 1, 1);
  EXPECT_EQ(r.ending, "win");
  EXPECT_TRUE(r.won);
  EXPECT_GE(r.stars, 1);
  EXPECT_GT(r.movesUsed, 0);
  // The same seed plays the same game.
  const BotRunResult again = runner.Play(false, 1, 1);
  EXPECT_EQ(again.movesUsed, r.movesUsed);
  EXPECT_EQ(again.score, r.score);
  // A level without a file is reported, not played.
  const BotRunResult missing = runner.Play(false, 9999, 1);
  EXPECT_FALSE(missing.won);
  EXPECT_EQ(missing.ending, "no level file Levels/9999");
}

}  // namespace
}  // namespace KelvraMatch
