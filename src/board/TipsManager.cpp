#include "board/TipsManager.h"

#include <algorithm>
#include <cstdint>

#include "board/Item.h"
#include "board/LevelManager.h"
#include "board/Square.h"
#include "board/SquareKinds.h"

namespace KelvraMatch {

namespace {
// The eight directions, in the order the hint lists a square's neighbours.
constexpr int kDirs[8][2] = {{0, 1}, {0, -1}, {-1, 0}, {1, 0}, {-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
}  // namespace

// A chain of three exists exactly when some piece has two chainable neighbours of its own colour
// (in any of the eight directions): neighbour, piece, neighbour is then drawable, and every chain of
// three has such a middle. So one pass over the squares covers all twenty shapes of three.
std::optional<std::array<TipCell, 3>> FindPossibleMove(const TipGrid& g) {
  const int R = g.rows, C = g.cols, n = C * R;
  if (n <= 0) return std::nullopt;
  // The colour of every piece that may be chained, -1 elsewhere, with a border of -1 around the
  // board so neighbour reads need no bounds checks.
  const int W = C + 2;
  std::array<int, 256> buf;
  std::vector<int> big;
  int* k = buf.data();
  if ((R + 2) * W > static_cast<int>(buf.size())) {
    big.resize(static_cast<std::size_t>((R + 2) * W));
    k = big.data();
  }
  std::fill(k, k + (R + 2) * W, -1);
  for (int r = 0; r < R; ++r)
    for (int c = 0; c < C; ++c) {
      const int i = c + C * r;
      const int colour = g.color[i];
      if (colour >= 0 && colour < g.colors && KindOf(g.type[i]).chainable) k[(c + 1) + W * (r + 1)] = colour;
    }
  int offsets[8];
  for (int d = 0; d < 8; ++d) offsets[d] = kDirs[d][0] + W * kDirs[d][1];
  // The lowest colour wins; within a colour the first middle by column, then row.
  std::optional<std::array<TipCell, 3>> best;
  int bestColour = g.colors;
  for (int c = 0; c < C && bestColour > 0; ++c)
    for (int r = 0; r < R; ++r) {
      const int at = (c + 1) + W * (r + 1);
      const int colour = k[at];
      if (colour < 0 || colour >= bestColour) continue;
      int found[2], count = 0;
      for (int d = 0; d < 8 && count < 2; ++d)
        if (k[at + offsets[d]] == colour) found[count++] = d;
      if (count < 2) continue;
      TipCell a{c + kDirs[found[0]][0], r + kDirs[found[0]][1]};
      TipCell b{c + kDirs[found[1]][0], r + kDirs[found[1]][1]};
      // Start the hint on a free piece where one end is caged (the hand slides from there).
      if (g.cage[a.col + C * a.row] && !g.cage[b.col + C * b.row]) std::swap(a, b);
      best = std::array<TipCell, 3>{a, TipCell{c, r}, b};
      bestColour = colour;
    }
  return best;
}

TipGrid TipsManager::Snapshot() const {
  TipGrid g;
  g.cols = level_.settings().maxCols;
  g.rows = level_.settings().maxRows;
  g.colors = level_.settings().itemsSpriteCount;
  const int n = g.cols * g.rows;
  g.color.assign(n, -1);
  g.cage.assign(n, false);
  g.type.assign(n, SquareTypes::NONE);
  for (int r = 0; r < g.rows; ++r)
    for (int c = 0; c < g.cols; ++c) {
      Square* s = level_.GetSquare(c, r);
      if (!s) continue;
      const int i = c + g.cols * r;
      g.type[i] = s->type;
      g.cage[i] = s->IsCage();
      if (s->item && !s->item->destroying) g.color[i] = s->item->COLOR;
    }
  return g;
}

void TipsManager::CheckPossibleCombines() {
  if (search_ && IsRoutineRunning(search_)) StopRoutine(search_);
  search_ = StartRoutine(SearchCor());
}

void TipsManager::StopSearch() {
  if (search_ && IsRoutineRunning(search_)) StopRoutine(search_);
  if (display_ && IsRoutineRunning(display_)) StopRoutine(display_);
  corCount = 0;
  gotTip = false;
}

kelvra::Routine TipsManager::SearchCor() {
  while (true) {
    co_await kelvra::WaitSeconds(1.0);
    allowShowTip = true;
    gotTip = false;
    while (level_.gameStatus() != GameState::Playing || level_.DragBlocked()) co_await kelvra::NextFrame();
    nextMoveItems.clear();
    const TipGrid grid = Snapshot();
    if (auto move = FindPossibleMove(grid)) {
      for (const TipCell& cell : *move) {
        Square* s = level_.GetSquare(cell.col, cell.row);
        if (s && s->item) nextMoveItems.push_back(s->item);
      }
      showTip(nextMoveItems);
      co_return;
    }
    if (!level_.DragBlocked() && level_.gameStatus() == GameState::Playing && !gotTip) level_.NoMatches();
    co_await kelvra::EndOfFrame();
    if (level_.DragBlocked()) co_return;
  }
}

void TipsManager::showTip(std::vector<Item*> items) {
  if (display_ && IsRoutineRunning(display_)) {
    StopRoutine(display_);
    corCount = std::max(0, corCount - 1);
  }
  display_ = StartRoutine(ShowTipCor(std::vector<kelvra::Ref<Item>>(items.begin(), items.end())));
}

kelvra::Routine TipsManager::ShowTipCor(std::vector<kelvra::Ref<Item>> items) {
  co_await kelvra::WaitSeconds(1.0);
  gotTip = true;
  ++corCount;
  if (corCount > 1 || (level_.DragBlocked() && !allowShowTip)) {
    --corCount;
    co_return;
  }
  tipID = level_.moveID();
  co_await kelvra::WaitSeconds(1.0);
  const bool changed = level_.moveID() != tipID;
  bool gone = false;
  for (const auto& it : items)
    if (!it || it->destroying) gone = true;
  if ((level_.DragBlocked() && !allowShowTip && changed) || gone || changed) {
    --corCount;
    co_return;
  }
  if (level_.gameStatus() == GameState::Playing && !level_.DragBlocked())
    for (const auto& it : items) it->PlayTip();
  --corCount;
  CheckPossibleCombines();
}

}  // namespace KelvraMatch
