#include "ChainPlanner.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "board/SquareKinds.h"
#include "engine/core/Distributions.h"

namespace KelvraMatch {

namespace {

constexpr int kDirs[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};


// Works out what one chain would destroy and damage, and adds up what that is worth for the goal.
// Scratch arrays are reused between calls (only the entries the last call touched are cleared).
// Every change is also written to a journal, so that what came after a mark can be taken back:
// the planner's walk adds a chain one piece at a time and takes pieces back as it turns round.
class Outcome {
 public:
  // `buffers`: 0 for a chain worked out whole, 1 for the walk's chain built up piece by piece.
  Outcome(const BotBoard& board, int chainLength, int buffers = 0)
      : b_(board), s_(Scratch(buffers)), n_(chainLength), size_(static_cast<std::size_t>(board.cols * board.rows)) {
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
    s.journal.clear();
    s.collectUsed.assign(board.collectLeft.size(), 0);
  }

  double value = 0;

  std::size_t Mark() const { return s_.journal.size(); }
  // Takes back every change made since the mark (the value is the caller's to restore).
  void Undo(std::size_t mark) {
    auto& s = s_;
    while (s.journal.size() > mark) {
      const Change c = s.journal.back();
      s.journal.pop_back();
      switch (c.array) {
        case Array::Destroyed: s.destroyed[c.index] = static_cast<char>(c.old); break;
        case Array::Hits: s.hits[c.index] = c.old; break;
        case Array::CageDamage: s.cageDamage[c.index] = c.old; break;
        case Array::CollectUsed: s.collectUsed[c.index] = c.old; break;
        case Array::LineRows: s.lineRows[c.index] = static_cast<char>(c.old); break;
        case Array::LineCols: s.lineCols[c.index] = static_cast<char>(c.old); break;
      }
    }
  }

  // A chain piece: the cage on its square takes the chain's length as damage.
  void ChainPiece(BotPos p) { HitPiece(p, n_, false); }

  void Line(BotPos from, bool row) {
    auto& s = s_;
    if (row) {
      if (s.lineRows[static_cast<std::size_t>(from.row)]) return;
      Note(Array::LineRows, static_cast<std::size_t>(from.row), 0);
      s.lineRows[static_cast<std::size_t>(from.row)] = 1;
    } else {
      if (s.lineCols[static_cast<std::size_t>(from.col)]) return;
      Note(Array::LineCols, static_cast<std::size_t>(from.col), 0);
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
  enum class Array : std::uint8_t { Destroyed, Hits, CageDamage, CollectUsed, LineRows, LineCols };
  struct Change {
    Array array;
    std::size_t index;
    int old;
  };
  struct Buffers {
    std::vector<char> destroyed;
    std::vector<int> hits, cageDamage, collectUsed;
    std::vector<char> lineRows, lineCols;
    std::vector<std::size_t> touched;   // squares written since the last reset
    std::vector<Change> journal;
  };
  static Buffers& Scratch(int which) {
    static thread_local Buffers buffers[2];
    return buffers[which];
  }
  void Note(Array array, std::size_t index, int old) { s_.journal.push_back({array, index, old}); }
  std::size_t Index(BotPos p) const { return static_cast<std::size_t>(p.col + b_.cols * p.row); }

  void HitPiece(BotPos p, int damage, bool byLine) {
    auto& s = s_;
    const std::size_t i = Index(p);
    if (s.destroyed[i]) return;
    const BotCell& c = b_.At(p);
    s.touched.push_back(i);
    if (KindOf(c.ground).holdsPiece && c.cageHp > 0) {
      const int before = std::max(c.cageHp - s.cageDamage[i], 0);
      Note(Array::CageDamage, i, s.cageDamage[i]);
      s.cageDamage[i] += damage;
      const int after = std::max(c.cageHp - s.cageDamage[i], 0);
      const double weight = b_.target == Target::CAGES ? 14.0 : 1.0;
      value += weight * (before - after) / c.cageHp;
      if (after > 0) return;  // the cage still stands and keeps its piece
      value += b_.target == Target::CAGES ? 22.0 : 3.0;
    }
    Note(Array::Destroyed, i, 0);
    s.destroyed[i] = 1;
    PieceGone(p, c);
    DamageSquare(p);
    if (byLine && IsStriped(c.kind)) Line(p, c.kind == ItemsTypes::VERTICAL_STRIPPED);
  }

  void PieceGone(BotPos p, const BotCell& c) {
    auto& s = s_;
    value += b_.target == Target::SCORE ? 2.0 : 1.0;
    if (c.kind == ItemsTypes::BOMB) {
      const double t = std::max(c.bombTimer, 1);
      value += 20.0 + 240.0 / (t * t);
    }
    if (b_.target == Target::ITEMS) {
      for (std::size_t e = 0; e < b_.collectLeft.size() && e < b_.collectColour.size(); ++e) {
        if (b_.collectColour[e] == c.colour && s.collectUsed[e] < b_.collectLeft[e]) {
          Note(Array::CollectUsed, e, s.collectUsed[e]);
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
    if (s.hits[i] >= std::max(c.layers, 1)) return;
    Note(Array::Hits, i, s.hits[i]);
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

namespace {

// After a chain's pieces: the lines its striped pieces fire from its last piece, and the striped
// pieces a long chain earns for later moves.
// `stripes`: the kinds of the chain's striped pieces, in chain order.
void FinishChain(Outcome& out, const BotBoard& board, int n, BotPos end, const std::vector<ItemsTypes>& stripes) {
  if (stripes.size() >= 2) {
    out.Line(end, true);
    out.Line(end, false);
  }
  for (const ItemsTypes k : stripes) out.Line(end, k == ItemsTypes::HORIZONTAL_STRIPPED);
  if (board.extraItemEvery > 0)
    out.value += (n / board.extraItemEvery) * (board.target == Target::SCORE ? 8.0 : 5.0);
}

bool Caged(const BotCell& c) { return KindOf(c.ground).holdsPiece && c.cageHp > 0; }

}  // namespace

double ChainPlanner::Evaluate(const BotBoard& board, const std::vector<BotPos>& chain) {
  const int n = static_cast<int>(chain.size());
  if (n < 3) return 0;
  Outcome out(board, n);
  std::vector<ItemsTypes> stripes;
  for (const BotPos& p : chain) {
    out.ChainPiece(p);
    if (IsStriped(board.At(p).kind)) stripes.push_back(board.At(p).kind);
  }
  FinishChain(out, board, n, chain.back(), stripes);
  return out.value;
}

template <typename Push, typename Pop, typename Visit>
void ChainPlanner::Walk(const BotBoard& board, Push&& push, Pop&& pop, Visit&& visit) const {
  int starts = 0;
  for (const BotCell& c : board.cells) starts += c.Chainable() ? 1 : 0;
  if (starts == 0) return;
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
      push(path.back());
      while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.nextDir >= 8 || steps >= perStart || static_cast<int>(path.size()) >= options_.maxLength) {
          inChain[static_cast<std::size_t>(top.at.col + board.cols * top.at.row)] = 0;
          stack.pop_back();
          path.pop_back();
          pop();
          if (steps >= perStart) {
            for (const Frame& f : stack) inChain[static_cast<std::size_t>(f.at.col + board.cols * f.at.row)] = 0;
            for (std::size_t k = stack.size(); k > 0; --k) pop();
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
        stack.push_back(Frame{next, 0});
        push(next);
        if (path.size() >= 3) visit(path);
      }
    }
  }
}

std::vector<BotChain> ChainPlanner::Candidates(const BotBoard& board) const {
  std::vector<BotChain> out;
  Walk(board, [](BotPos) {}, [] {}, [&](const std::vector<BotPos>& path) { out.push_back({path, Evaluate(board, path)}); });
  return out;
}

BotChain ChainPlanner::Best(const BotBoard& board, std::mt19937& rng) const {
  BotChain best;
  double bestScore = -1;
  // The walk's chain is worked out piece by piece as it grows, and taken back as it shrinks; what
  // its pieces do does not depend on what comes after them, except for a cage among them (a cage
  // takes the whole chain's length as damage): such a chain is worked out whole.
  Outcome grown(board, 0, 1);
  struct Level {
    std::size_t mark;
    double value;
    bool caged;
  };
  std::vector<Level> levels;
  std::vector<BotPos> cells;
  std::vector<ItemsTypes> stripes;   // the kinds of the striped pieces in the walk's chain
  int caged = 0;                     // caged pieces in the walk's chain
  auto push = [&](BotPos p) {
    const BotCell& c = board.At(p);
    const bool isCaged = Caged(c);
    levels.push_back({grown.Mark(), grown.value, isCaged});
    caged += isCaged ? 1 : 0;
    if (IsStriped(c.kind)) stripes.push_back(c.kind);
    cells.push_back(p);
    if (caged == 0) grown.ChainPiece(p);
  };
  auto pop = [&] {
    grown.Undo(levels.back().mark);
    grown.value = levels.back().value;
    caged -= levels.back().caged ? 1 : 0;
    if (IsStriped(board.At(cells.back()).kind)) stripes.pop_back();
    cells.pop_back();
    levels.pop_back();
  };
  Walk(board, push, pop, [&](const std::vector<BotPos>& path) {
    double v = 0;
    if (caged > 0) {
      v = Evaluate(board, path);
    } else {
      const Level before{grown.Mark(), grown.value, false};
      FinishChain(grown, board, static_cast<int>(path.size()), path.back(), stripes);
      v = grown.value;
      grown.Undo(before.mark);
      grown.value = before.value;
    }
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
