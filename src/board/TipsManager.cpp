#include "board/TipsManager.h"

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
  for (int k = 0; k < g.colors; ++k) {
    for (int c = 0; c < C; ++c) {
      for (int r = 0; r < R; ++r) {
        if (g.cage[idx(c, r)] || g.color[idx(c, r)] < 0) continue;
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
        auto counts = [&](int rr, int cc, bool first) {
          if (rr < 0 || cc < 0 || rr >= R || cc >= C) return false;
          if (g.color[idx(cc, rr)] != k) return false;
          if (first && g.cage[idx(cc, rr)]) return false;
          return true;
        };
        for (const P& p : patterns) {
          if (!p.when) continue;
          if (counts(p.r0, p.c0, true) && counts(p.r1, p.c1, false) && counts(p.r2, p.c2, false) &&
              !Solidish(g.type[idx(c, r)]))
            return std::array<TipCell, 3>{TipCell{p.c0, p.r0}, TipCell{p.c1, p.r1}, TipCell{p.c2, p.r2}};
        }
        // The cross: three of the four orthogonal neighbours.
        std::vector<TipCell> found;
        int vertical = 0, horizontal = 0;
        if (r < R - 1 && g.Color(c, r + 1) == k) found.push_back({c, r + 1}), ++vertical;
        if (r > 0 && g.Color(c, r - 1) == k) found.push_back({c, r - 1}), ++vertical;
        if (c >= 1 && g.Color(c - 1, r) == k) found.push_back({c - 1, r}), ++horizontal;
        if (c < C - 1 && g.Color(c + 1, r) == k) found.push_back({c + 1, r}), ++horizontal;
        if (found.size() == 3 && !Solidish(g.type[idx(c, r)]) && !g.cage[idx(c, r)]) {
          bool ok = false;
          if (horizontal < vertical) ok = !g.cage[idx(found[2].col, found[2].row)];
          else if (vertical < horizontal) ok = !g.cage[idx(found[0].col, found[0].row)];
          if (ok) return std::array<TipCell, 3>{found[0], found[1], found[2]};
        }
      }
    }
  }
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
  display_ = StartRoutine(ShowTipCor(std::move(items)));
}

kelvra::Routine TipsManager::ShowTipCor(std::vector<Item*> items) {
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
  for (Item* it : items)
    if (!Item::IsLive(it) || it->destroying) gone = true;
  if ((level_.DragBlocked() && !allowShowTip && changed) || gone || changed) {
    --corCount;
    co_return;
  }
  if (level_.gameStatus() == GameState::Playing && !level_.DragBlocked())
    for (Item* it : items) it->PlayTip();
  --corCount;
  CheckPossibleCombines();
}

}  // namespace KelvraMatch
