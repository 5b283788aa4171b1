/*
 * Answers the map's questions about stars from SaveManager's memory and passes new results on to
 * it.
 */
#include "player/MapProgressManager.h"

#include "engine/core/Log.h"
#include "engine/io/Preferences.h"
#include "common/LevelKeys.h"
#include "player/SaveManager.h"

namespace KelvraMatch {

int MapProgressManager::LoadLevelStarsCount(int level) {
  // No loaded stars and a level without a record both count as 0.
  if (!SaveManager::stars) return 0;
  auto it = SaveManager::stars->find(std::to_string(level));
  return it == SaveManager::stars->end() ? 0 : it->second;
}

void MapProgressManager::SaveLevelStarsCount(int level, int starsCount) {
  kelvra::Log::Write(std::to_string(level) + "," + std::to_string(starsCount));
  SaveManager::SaveStar(level, starsCount, nullptr);
}

void MapProgressManager::ClearLevelProgress(int level) {
  const GameType type = SaveManager::currentGameType;
  // The game type's name, an underscore and the level key form the record's name, ending in
  // "Level.007.StarsCount" for level 7.
  kelvra::Preferences::Instance().DeleteKey(std::string(GameTypeName(type)) + "_" +
                                            GetLevelKey(level));
}

std::string MapProgressManager::GetLevelKey(int number) { return LevelStarsKey(number); }

}  // namespace KelvraMatch
