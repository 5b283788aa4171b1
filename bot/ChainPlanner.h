#pragma once
#include <random>
#include <vector>

#include "BotBoard.h"

namespace KelvraMatch {

// A chain the bot may draw, in drawing order, with the value the planner gave it.
struct BotChain {
  std::vector<BotPos> cells;
  double value = 0;
};

// Finds chains on a board and picks the one that helps the level's goal most.
// Candidates come from a depth-first walk over same-coloured neighbours in the eight directions,
// bounded in length and in the number of walk steps, so one decision costs a few microseconds.
class ChainPlanner {
 public:
  struct Options {
    int maxLength = 14;       // longest chain tried
    int stepBudget = 6000;    // walk steps for one decision, shared by all start squares
    int minStepsPerStart = 24;
  };

  ChainPlanner() = default;
  explicit ChainPlanner(Options options) : options_(options) {}

  // The best chain of 3 or more pieces; empty cells when the board has none. Ties are broken by
  // rng (the bot's own generator, never the game's).
  BotChain Best(const BotBoard& board, std::mt19937& rng) const;

  // Every candidate the walk visits (3 or more pieces), for inspection and tests.
  std::vector<BotChain> Candidates(const BotBoard& board) const;

  // The value of drawing this chain on this board: higher is better for the level's goal.
  static double Evaluate(const BotBoard& board, const std::vector<BotPos>& chain);

  // True when two squares are neighbours in one of the eight directions.
  static bool Adjacent(BotPos a, BotPos b);

 private:
  // Visits every chain of 3 or more the walk reaches; push and pop hear each piece added to and
  // taken from the walk's chain.
  template <typename Push, typename Pop, typename Visit>
  void Walk(const BotBoard& board, Push&& push, Pop&& pop, Visit&& visit) const;

  Options options_;
};

}  // namespace KelvraMatch
