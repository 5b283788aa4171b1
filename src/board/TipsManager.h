#pragma once
#include <array>
#include <optional>
#include <vector>

#include "board/LevelTypes.h"
#include "engine/core/Behaviour.h"
#include "engine/core/Handle.h"

namespace KelvraMatch {

class Item;
class LevelManager;

// What the hint search needs to know about a board: per square (col + cols * row) the piece's
// colour (-1 for no piece), whether it is a cage, and its kind.
struct TipGrid {
  int cols = 0, rows = 0;
  int colors = 6;
  std::vector<int> color;
  std::vector<bool> cage;
  std::vector<SquareTypes> type;
  int Color(int c, int r) const { return color[c + cols * r]; }
};

struct TipCell {
  int col = 0, row = 0;
  bool operator==(const TipCell&) const = default;
};

// One possible move: three pieces of one colour the player can chain, in drawing order; nothing
// when the board has none (then it is reshuffled). Pieces on holes, solid or growing blocks, and
// ingredients and colour bombs (colours outside 0 .. colors - 1) never count; caged pieces do,
// since a chain may pass through them. The lowest colour is found first.
std::optional<std::array<TipCell, 3>> FindPossibleMove(const TipGrid& grid);

// Looks for a possible move after every move cycle and shows it as a hint; starts the reshuffle
// when there is none.
class TipsManager : public kelvra::Behaviour {
 public:
  explicit TipsManager(LevelManager& level) : level_(level) {}

  bool gotTip = false;
  bool allowShowTip = false;
  int tipID = 0;
  int corCount = 0;
  std::vector<Item*> nextMoveItems;

  void CheckPossibleCombines();   // starts the search (stops a running one)
  void StopSearch();
  TipGrid Snapshot() const;

 private:
  kelvra::Routine SearchCor();
  kelvra::Routine ShowTipCor(std::vector<kelvra::Ref<Item>> items);
  void showTip(std::vector<Item*> items);
  LevelManager& level_;
  kelvra::RoutineHandle search_;
  kelvra::RoutineHandle display_;
};

}  // namespace KelvraMatch
