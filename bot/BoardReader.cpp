#include "BoardReader.h"

#include "board/Item.h"
#include "board/LevelManager.h"
#include "board/Square.h"

namespace KelvraMatch {

BotBoard ReadBotBoard(const LevelManager& level) {
  BotBoard b;
  b.Resize(level.settings().maxCols, level.settings().maxRows);
  for (int row = 0; row < b.rows; ++row) {
    for (int col = 0; col < b.cols; ++col) {
      BotCell& cell = b.At(col, row);
      const Square* sq = level.GetSquare(col, row);
      if (!sq) continue;
      cell.ground = sq->type;
      cell.layers = static_cast<int>(sq->block.size());
      cell.cageHp = sq->cageHP;
      const Item* it = sq->item;
      if (!it || it->destroying) continue;
      cell.hasPiece = true;
      cell.colour = it->COLOR;
      cell.kind = it->CurrentType;
      cell.bombTimer = it->bombTimer;
      cell.pendingKind = it->NextType != ItemsTypes::NONE;
    }
  }

  b.target = level.settings().target;
  for (const auto& entry : level.settings().ingrTarget) b.collectLeft.push_back(entry.count);
  for (std::size_t i = 0; i < b.collectLeft.size(); ++i) {
    const int item = i < level.settings().collectItems.size() ? static_cast<int>(level.settings().collectItems[i]) : 0;
    b.collectColour.push_back(item > 0 ? item - 1 : -1);
  }
  b.blocksLeft = level.TargetBlocks();
  b.cagesLeft = level.TargetCages();
  b.bombsLeft = level.settings().bombsCollect - level.TargetBombs();
  b.score = level.score();
  b.movesLeft = level.limit();
  b.extraItemEvery = static_cast<int>(level.settings().extraItemEvery);
  if (level.settings().target == Target::SCORE) {
    b.scoreNeeded = level.GetScoresOfTargetStars();
  } else {
    b.scoreNeeded = level.settings().star1;
    if (level.IsGoalMet()) b.target = Target::SCORE;
  }
  return b;
}

}  // namespace KelvraMatch
