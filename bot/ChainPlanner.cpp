/*
 * Scores the chains a bounded depth-first walk reaches and keeps the most valuable one. Walk grows
 * a path square by square and hands each path of three or more to a visitor, which calls Evaluate.
 * Evaluate plays the chain out on scratch arrays and leaves the board unchanged: the chain's
 * pieces are hit first, then lines fire from its last square, and each effect adds its weight for
 * the board's goal. Nothing falls or refills, so a value covers only the immediate effect.
 */
#include "ChainPlanner.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "board/SquareKinds.h"
#include "engine/core/Distributions.h"

namespace KelvraMatch {

namespace {

constexpr int kDirs[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};


// Works out what one chain would destroy and damage, and adds up what that is worth for the goal.
// Scratch arrays are reused between calls (only the entries the last call touched are cleared);
// the planner runs on one thread.
class Outcome {
 public:
  // All instances on a thread share one set of buffers, so only one may be in use at a time. An
  // entry written in destroyed, hits or cageDamage must also go into touched, or it would leak
  // into the next chain's value.
  Outcome(const BotBoard& board, int chainLength)
      : b_(board), s_(Scratch()), n_(chainLength), size_(static_cast<std::size_t>(board.cols * board.rows)) {
    auto& s = s_;
    if (s.destroyed.size() != size_ || s.lineRows.size() != static_cast<std::size_t>(board.rows) ||
        s.lineCols.size() != static_cast<std::size_t>(board.cols)) {
      s.destroyed.assign(size_, 0);
      s.hits.assign(size_, 0);
      s.cageDamage.assign(size_, 0);
      s.lineRows.assign(static_cast<std::size_t>(board.rows), 0);
      s.lineCols.assign(static_cast<std::size_t>(board.cols), 0);
    } else {
      for (std::size_t i : s.touched) s.destroyed[i] = 0, s.hits[i] = 0, s.cageDamage[i] = 0;
      std::fill(s.lineRows.begin(), s.lineRows.end(), 0);
      std::fill(s.lineCols.begin(), s.lineCols.end(), 0);
    }
    s.touched.clear();
    s.collectUsed.assign(board.collectLeft.size(), 0);
  }

  double value = 0;

  // A chain piece: the cage on its square takes the chain's length as damage.
  void ChainPiece(BotPos p) { HitPiece(p, n_, false); }

  // Each row and column fires at most once per chain. That stops a line from being credited twice
  // and ends the recursion when lines set each other off through HitPiece.
  void Line(BotPos from, bool row) {
    auto& s = s_;
    if (row) {
      if (s.lineRows[static_cast<std::size_t>(from.row)]) return;
      s.lineRows[static_cast<std::size_t>(from.row)] = 1;
    } else {
      if (s.lineCols[static_cast<std::size_t>(from.col)]) return;
      s.lineCols[static_cast<std::size_t>(from.col)] = 1;
    }
    value += 2;
    const int count = row ? b_.cols : b_.rows;
    for (int i = 0; i < count; ++i) {
      const BotPos q = row ? BotPos{i, from.row} : BotPos{from.col, i};
      const BotCell& c = b_.At(q);
      if (c.hasPiece && c.kind != ItemsTypes::CHOCOBOMB && c.kind != ItemsTypes::INGREDIENT) {
        HitPiece(q, 5, true);
      } else if (!c.hasPiece && KindOf(c.ground).hitByLine) {
        DamageSquare(q);
      }
    }
  }

 private:
  struct Buffers {
    std::vector<char> destroyed;
    std::vector<int> hits, cageDamage, collectUsed;
    std::vector<char> lineRows, lineCols;
    std::vector<std::size_t> touched;   // squares written since the last reset
  };
  static Buffers& Scratch() {
    static thread_local Buffers buffers;
    return buffers;
  }
  std::size_t Index(BotPos p) const { return static_cast<std::size_t>(p.col + b_.cols * p.row); }

  // Damage adds up in cageDamage across hits. With CAGES as the goal, a cage of 10 hit by a chain
  // of 4 earns 14 * 4 / 10 = 5.6 and stands; a line's 5 then earns 7 and leaves 1. A standing cage
  // is not marked destroyed, so later hits still count.
  void HitPiece(BotPos p, int damage, bool byLine) {
    auto& s = s_;
    const std::size_t i = Index(p);
    if (s.destroyed[i]) return;
    const BotCell& c = b_.At(p);
    s.touched.push_back(i);
    if (KindOf(c.ground).holdsPiece && c.cageHp > 0) {
      const int before = std::max(c.cageHp - s.cageDamage[i], 0);
      s.cageDamage[i] += damage;
      const int after = std::max(c.cageHp - s.cageDamage[i], 0);
      const double weight = b_.target == Target::CAGES ? 14.0 : 1.0;
      value += weight * (before - after) / c.cageHp;
      if (after > 0) return;  // the cage still stands and keeps its piece
      value += b_.target == Target::CAGES ? 22.0 : 3.0;
    }
    // Marked before the effects below, because a line fired from here crosses this square again.
    s.destroyed[i] = 1;
    PieceGone(p, c);
    DamageSquare(p);
    if (byLine && IsStriped(c.kind)) Line(p, c.kind == ItemsTypes::VERTICAL_STRIPPED);
  }

  void PieceGone(BotPos p, const BotCell& c) {
    auto& s = s_;
    value += b_.target == Target::SCORE ? 2.0 : 1.0;
    if (c.kind == ItemsTypes::BOMB) {
      // The bonus grows steeply as the timer falls: 35 at 4, 80 at 2, 260 at 1. The floor of 1
      // prevents a division by zero.
      const double t = std::max(c.bombTimer, 1);
      value += 20.0 + 240.0 / (t * t);
    }
    if (b_.target == Target::ITEMS) {
      // A piece fills at most one goal slot, and a slot earns no more than it still needs: with 2
      // left, 5 matching pieces add 16, not 40.
      for (std::size_t e = 0; e < b_.collectLeft.size() && e < b_.collectColour.size(); ++e) {
        if (b_.collectColour[e] == c.colour && s.collectUsed[e] < b_.collectLeft[e]) {
          ++s.collectUsed[e];
          value += 8.0;
          break;
        }
      }
    }
    if (b_.target == Target::COLLECT) {
      // Every ingredient above this square in its column, with nothing holding it, comes one
      // square nearer the bottom.
      for (int r = p.row - 1; r >= 0; --r) {
        const BotCell& above = b_.At(p.col, r);
        if (KindOf(above.ground).shadowsBelow) break;   // held above a cage or a block
        if (above.hasPiece && above.kind == ItemsTypes::INGREDIENT) {
          // Row 0 is the top, so depth grows towards the bottom: on 9 rows an ingredient in row 7
          // adds about 14.1, one in row 0 about 7.9. Each destroyed square below it counts again.
          const double depth = static_cast<double>(r + 1) / b_.rows;
          value += 7.0 + 8.0 * depth;
        }
      }
    }
  }

  // The square under a destroyed piece, or an empty square hit by a line: its top layer goes, and
  // solid or growing neighbours (not diagonal) lose one layer each.
  void DamageSquare(BotPos p) {
    const BotCell& c = b_.At(p);
    const SquareKind& k = KindOf(c.ground);
    if (!k.breakable) return;
    if (!k.hitByNeighbour) {
      static constexpr int kCross[4][2] = {{0, 1}, {0, -1}, {-1, 0}, {1, 0}};
      for (auto& d : kCross) {
        const BotPos q{p.col + d[0], p.row + d[1]};
        if (!b_.Inside(q.col, q.row)) continue;
        if (KindOf(b_.At(q).ground).hitByNeighbour) LayerOff(q);
      }
    }
    if (k.hitUnderPiece) LayerOff(p);
  }

  void LayerOff(BotPos p) {
    auto& s = s_;
    const std::size_t i = Index(p);
    const BotCell& c = b_.At(p);
    // A square with 0 layers still counts as one. Hits beyond that earn nothing, so a block beside
    // several chain squares is not credited for more than it can lose.
    if (s.hits[i] >= std::max(c.layers, 1)) return;
    ++s.hits[i];
    s.touched.push_back(i);
    const auto& v = KindOf(c.ground).botLayerValue;
    value += b_.target == Target::BLOCKS ? v[1] : b_.target == Target::COLLECT ? v[2] : v[0];
  }

  const BotBoard& b_;
  Buffers& s_;
  int n_;
  std::size_t size_;
};

}  // namespace

bool ChainPlanner::Adjacent(BotPos a, BotPos b) {
  const int dc = std::abs(a.col - b.col), dr = std::abs(a.row - b.row);
  return (dc | dr) != 0 && dc <= 1 && dr <= 1;
}

double ChainPlanner::Evaluate(const BotBoard& board, const std::vector<BotPos>& chain) {
  const int n = static_cast<int>(chain.size());
  if (n < 3) return 0;
  Outcome out(board, n);
  int striped = 0;
  for (const BotPos& p : chain) {
    // All chain pieces are hit before any line fires; a line then skips those already destroyed
    // instead of counting them twice.
    out.ChainPiece(p);
    if (IsStriped(board.At(p).kind)) ++striped;
  }
  // Striped pieces of the chain fire from its last piece.
  const BotPos end = chain.back();
  // Two striped pieces clear both the row and the column whatever their directions; the loop below
  // then finds both lines already fired.
  if (striped >= 2) {
    out.Line(end, true);
    out.Line(end, false);
  }
  for (const BotPos& p : chain) {
    const ItemsTypes k = board.At(p).kind;
    if (IsStriped(k)) out.Line(end, k == ItemsTypes::HORIZONTAL_STRIPPED);
  }
  // Long chains earn striped pieces for later moves.
  if (board.extraItemEvery > 0)
    out.value += (n / board.extraItemEvery) * (board.target == Target::SCORE ? 8.0 : 5.0);
  return out.value;
}

template <typename Visit>
void ChainPlanner::Walk(const BotBoard& board, Visit&& visit) const {
  int starts = 0;
  for (const BotCell& c : board.cells) starts += c.Chainable() ? 1 : 0;
  if (starts == 0) return;
  // With the default options, 81 chainable squares get 6000 / 81 = 74 steps each; above 250
  // squares the floor of 24 takes over and the total may exceed the budget.
  const int perStart = std::max(options_.minStepsPerStart, options_.stepBudget / starts);

  std::vector<char> inChain(board.cells.size(), 0);
  std::vector<BotPos> path;
  struct Frame {
    BotPos at;
    int nextDir;
  };
  std::vector<Frame> stack;
  for (int row = 0; row < board.rows; ++row) {
    for (int col = 0; col < board.cols; ++col) {
      const BotCell& first = board.At(col, row);
      if (!first.Chainable()) continue;
      const int colour = first.colour;
      int steps = 0;
      path.assign(1, BotPos{col, row});
      stack.assign(1, Frame{BotPos{col, row}, 0});
      inChain[static_cast<std::size_t>(col + board.cols * row)] = 1;
      while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.nextDir >= 8 || steps >= perStart || static_cast<int>(path.size()) >= options_.maxLength) {
          inChain[static_cast<std::size_t>(top.at.col + board.cols * top.at.row)] = 0;
          stack.pop_back();
          path.pop_back();
          // When a start's budget runs out, the marks of its whole path must go, since inChain is
          // shared by all starts; a mark left behind would block that square for later ones.
          if (steps >= perStart) {
            for (const Frame& f : stack) inChain[static_cast<std::size_t>(f.at.col + board.cols * f.at.row)] = 0;
            stack.clear();
            path.clear();
          }
          continue;
        }
        const int d = top.nextDir++;
        const BotPos next{top.at.col + kDirs[d][0], top.at.row + kDirs[d][1]};
        if (!board.Inside(next.col, next.row)) continue;
        const std::size_t ni = static_cast<std::size_t>(next.col + board.cols * next.row);
        if (inChain[ni]) continue;
        const BotCell& c = board.cells[ni];
        if (!c.Chainable() || c.colour != colour) continue;
        ++steps;
        inChain[ni] = 1;
        path.push_back(next);
        // This may move the stack's storage, so top must not be used after it.
        stack.push_back(Frame{next, 0});
        if (path.size() >= 3) visit(path);
      }
    }
  }
}

std::vector<BotChain> ChainPlanner::Candidates(const BotBoard& board) const {
  std::vector<BotChain> out;
  Walk(board, [&](const std::vector<BotPos>& path) { out.push_back({path, Evaluate(board, path)}); });
  return out;
}

BotChain ChainPlanner::Best(const BotBoard& board, std::mt19937& rng) const {
  BotChain best;
  // Starts below zero so that a chain worth 0 is still preferred to none.
  double bestScore = -1;
  Walk(board, [&](const std::vector<BotPos>& path) {
    const double v = Evaluate(board, path);
    // The random part is scaled down to 1e-3, small beside the weights above, so it mainly
    // separates equal values. The value handed back leaves it out.
    const double s = v + 1e-3 * kelvra::UniformUnit(rng);
    if (s > bestScore) {
      bestScore = s;
      best.cells = path;
      best.value = v;
    }
  });
  return best;
}

}  // namespace KelvraMatch
