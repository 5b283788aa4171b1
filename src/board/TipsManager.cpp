#include "board/TipsManager.h"

#include <cstdint>

#include <algorithm>

#include "board/Item.h"
#include "board/LevelManager.h"
#include "board/Square.h"

namespace KelvraMatch {

namespace {
bool Solidish(SquareTypes t) {
  return t == SquareTypes::NONE || t == SquareTypes::SOLIDBLOCK || t == SquareTypes::UNDESTROYABLE ||
         t == SquareTypes::THRIVING;
}
}  // namespace

std::optional<std::array<TipCell, 3>> FindPossibleMove(const TipGrid& g) {
  const int R = g.rows, C = g.cols;
  auto idx = [&](int c, int r) { return c + C * r; };
  // Plain byte copies of the cage and blocker flags: the loops below read them hundreds of times.
  const int n = C * R;
  std::array<std::uint8_t, 256> cageBuf{}, solidBuf{};
  std::vector<std::uint8_t> cageBig, solidBig;
  std::uint8_t* cage = cageBuf.data();
  std::uint8_t* solid = solidBuf.data();
  if (n > static_cast<int>(cageBuf.size())) {
    cageBig.resize(n);
    solidBig.resize(n);
    cage = cageBig.data();
    solid = solidBig.data();
  }
  for (int i = 0; i < n; ++i) {
    cage[i] = g.cage[i];
    solid[i] = Solidish(g.type[i]);
  }
  const int* color = g.color.data();
  // The search order is colour, then column, then row, then pattern (the cross last). Every
  // pattern matches at most one colour (the colour of its cells), so one pass over the cells finds
  // the first match of each colour; the lowest colour found wins.
  using Move = std::array<TipCell, 3>;
  std::array<std::optional<Move>, 8> firstOfColor;
  int lowestFound = g.colors;
  auto record = [&](int k, const Move& m) {
    if (k < 0 || k >= lowestFound || firstOfColor[k]) return;
    firstOfColor[k] = m;
    lowestFound = k;
  };
  for (int c = 0; c < C && lowestFound > 0; ++c) {
    for (int r = 0; r < R && lowestFound > 0; ++r) {
      if (cage[idx(c, r)] || color[idx(c, r)] < 0 || solid[idx(c, r)]) continue;
      // Cells as (row, col) offsets, first cell first.
      struct P { bool when; int r0, c0, r1, c1, r2, c2; };
      const P patterns[14] = {
          {c > 1 && r < R - 1, r + 1, c, r, c - 1, r, c - 2},
          {c > 1 && r > 0, r - 1, c, r, c - 1, r, c - 2},
          {c < C - 2 && r < R - 1, r + 1, c, r, c + 1, r, c + 2},
          {r > 0 && c < C - 2, r - 1, c, r, c + 1, r, c + 2},
          {r > 1 && c < C - 1, r, c + 1, r - 1, c, r - 2, c},
          {c < C - 1 && r < R - 2, r, c + 1, r + 1, c, r + 2, c},
          {c > 0 && r > 1, r, c - 1, r - 1, c, r - 2, c},
          {c > 0 && r < R - 2, r, c - 1, r + 1, c, r + 2, c},
          {c > 0 && c < C - 2, r, c, r, c + 1, r, c + 2},
          {c > 1 && c < C - 1, r, c, r, c - 1, r, c - 2},
          {r > 0 && r < R - 2, r, c, r + 1, c, r + 2, c},
          {r > 1 && r < R - 2, r, c, r - 1, c, r - 2, c},
          {c < C - 2 && r < R - 2, r, c, r + 1, c + 1, r + 2, c + 2},
          {c >= 2 && r >= 2, r, c, r - 1, c - 1, r - 2, c - 2},
      };
      auto inside = [&](int rr, int cc) { return rr >= 0 && cc >= 0 && rr < R && cc < C; };
      for (const P& p : patterns) {
        if (!p.when || !inside(p.r0, p.c0) || !inside(p.r1, p.c1) || !inside(p.r2, p.c2)) continue;
        const int k = color[idx(p.c0, p.r0)];
        if (k < 0 || cage[idx(p.c0, p.r0)] || color[idx(p.c1, p.r1)] != k || color[idx(p.c2, p.r2)] != k)
          continue;
        record(k, Move{TipCell{p.c0, p.r0}, TipCell{p.c1, p.r1}, TipCell{p.c2, p.r2}});
      }
      // The cross: three of the four orthogonal neighbours (bottom, top, left, right) of one
      // colour; at most one colour can have three.
      const TipCell around[4] = {{c, r + 1}, {c, r - 1}, {c - 1, r}, {c + 1, r}};
      const bool exists[4] = {r < R - 1, r > 0, c >= 1, c < C - 1};
      for (int a = 0; a < 2; ++a) {  // the colour of three of four is that of the first or second
        if (!exists[a] && !exists[a + 1]) continue;
        const TipCell& probe = exists[a] ? around[a] : around[a + 1];
        const int k = color[idx(probe.col, probe.row)];
        if (k < 0) continue;
        std::array<TipCell, 4> found;
        int foundCount = 0, vertical = 0, horizontal = 0;
        for (int d = 0; d < 4; ++d)
          if (exists[d] && color[idx(around[d].col, around[d].row)] == k) {
            found[foundCount++] = around[d];
            (d < 2 ? vertical : horizontal) += 1;
          }
        if (foundCount != 3) continue;
        bool ok = false;
        if (horizontal < vertical) ok = !cage[idx(found[2].col, found[2].row)];
        else if (vertical < horizontal) ok = !cage[idx(found[0].col, found[0].row)];
        if (ok) record(k, Move{found[0], found[1], found[2]});
        break;
      }
    }
  }
  if (lowestFound < g.colors) return firstOfColor[lowestFound];
  return std::nullopt;
}

TipGrid TipsManager::Snapshot() const {
  TipGrid g;
  g.cols = level_.maxCols;
  g.rows = level_.maxRows;
  g.colors = level_.itemsSpriteCount;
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
  tipID = level_.moveID;
  co_await kelvra::WaitSeconds(1.0);
  const bool changed = level_.moveID != tipID;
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
