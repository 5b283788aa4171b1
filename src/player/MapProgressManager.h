#pragma once
#include <string>

namespace KelvraMatch {

// The campaign map's progress provider: stars per level from the save store.
class MapProgressManager {
 public:
  virtual ~MapProgressManager() = default;
  virtual int LoadLevelStarsCount(int level);
  virtual void SaveLevelStarsCount(int level, int starsCount);  // logs "level,stars", SaveStar
  virtual void ClearLevelProgress(int level);  // deletes the device's star record of the level
  static std::string GetLevelKey(int number);  // "Level.007.StarsCount"
};

}  // namespace KelvraMatch
