// The play bot: chain choice on small fixed boards, its level lists, and a real level played to a win.
#include <gtest/gtest.h>

#include <set>

#include "bot/BotCli.h"
#include "bot/BotRunner.h"
#include "board/PlayLog.h"
#include "bot/ChainPlanner.h"
#include "engine/core/Distributions.h"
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

TEST(ChainPlanner, TheBestChainIsTheOneTheWholeReckoningFinds) {
  // The walk works a chain out piece by piece as it grows and shrinks; picking from the
  // candidates worked out whole, with the same tie-breaking draws, must find the same chain.
  const struct {
    Target target;
    const char* board;
  } boards[] = {
      {Target::SCORE, "a a a b c / b av a b c / c a ah a b / a b a a c / b b a c c"},
      {Target::CAGES, "ac2 a a b a / a ac3 b a a / b a ac1 a b / a b a a a"},
      {Target::BLOCKS, "ab aB a S a / b ab ah G b / a b aB av a / U a b a ab"},
      {Target::ITEMS, "a b a b a / b a b a b / a b av bh a / b a b a b"},
      {Target::COLLECT, "I0 a a I1 / a a b a / b a a b / a b a a"},
      {Target::BOMBS, "ax2 a a b / b ax5 a b / a b a a / a a b ax1"},
  };
  for (const auto& c : boards) {
    SCOPED_TRACE(c.board);
    BotBoard b = ParseBotBoard(c.board);
    b.target = c.target;
    b.collectLeft = {3, 2};
    b.collectColour = {0, 1};
    std::mt19937 walk(11), whole(11);
    const BotChain best = ChainPlanner().Best(b, walk);
    BotChain expected;
    double bestScore = -1;
    for (const BotChain& cand : ChainPlanner().Candidates(b)) {
      const double s = cand.value + 1e-3 * kelvra::UniformUnit(whole);
      if (s > bestScore) {
        bestScore = s;
        expected = cand;
      }
    }
    EXPECT_EQ(best.cells, expected.cells);
    EXPECT_EQ(best.value, expected.value);
    EXPECT_EQ(best.value, ChainPlanner::Evaluate(b, best.cells));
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

TEST(BotRunner, AKeptSceneStartsEachLevelAsAFreshOneDoes) {
  // Level after level in one scene (moves levels of both kinds, and a timed one between them,
  // which gets a fresh scene), as against a fresh scene for every level: the same chains, the
  // same ends.
  kelvra::LogCapture quiet;
  const std::vector<std::pair<bool, int>> levels = {{false, 1}, {false, 2}, {false, 9}, {false, 3},
                                                    {true, 1},  {true, 2},  {false, 4}};
  std::vector<BotRunResult> runs[2];
  for (int keep = 0; keep < 2; ++keep) {
    BotRunner::Options options;
    options.keepScene = keep == 1;
    BotRunner runner(options);
    for (const auto& [tournament, level] : levels) runs[keep].push_back(runner.Play(tournament, level, 5));
  }
  auto chains = [](const std::string& log) {   // the log without its times
    PlayLog parsed;
    EXPECT_EQ(ParsePlayLog(log, parsed), std::nullopt);
    std::vector<std::vector<PlayCell>> out;
    for (const PlayInput& in : parsed.inputs()) out.push_back(in.cells);
    return out;
  };
  for (std::size_t i = 0; i < levels.size(); ++i) {
    SCOPED_TRACE((levels[i].first ? "tournament level " : "campaign level ") + std::to_string(levels[i].second));
    EXPECT_EQ(runs[1][i].ending, runs[0][i].ending);
    EXPECT_EQ(runs[1][i].score, runs[0][i].score);
    EXPECT_EQ(runs[1][i].stars, runs[0][i].stars);
    EXPECT_EQ(chains(runs[1][i].playLog), chains(runs[0][i].playLog));
  }
}

}  // namespace
}  // namespace KelvraMatch
