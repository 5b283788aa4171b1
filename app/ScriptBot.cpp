// Scripted sessions play their moves with the play bot's planner, so a level is won (or lost) the
// way the bot's win rates say, not by luck of the longest chain.
#include "app/ScriptBot.h"

#include <random>

#include "bot/BoardReader.h"
#include "bot/ChainPlanner.h"
#include "board/LevelManager.h"
#include "scenes/PlayScriptCommands.h"

namespace KelvraMatch {

void InstallScriptBot(unsigned seed) {
  SetScriptMovePicker([rng = std::mt19937(seed)]() mutable {
    std::vector<std::pair<int, int>> cells;
    if (!LevelManager::TryInstance()) return cells;
    static const ChainPlanner planner;
    for (const BotPos& p : planner.Best(ReadBotBoard(LevelManager::Instance()), rng).cells) cells.emplace_back(p.col, p.row);
    return cells;
  });
}

}  // namespace KelvraMatch
