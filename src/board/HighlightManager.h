#pragma once
#include <vector>

namespace KelvraMatch {

class Item;
class LevelManager;

// The chain preview: lights the row and/or column that the striped pieces in the chain will clear.
class HighlightManager {
 public:
  static void SelectItem(LevelManager& level);
  static void DeselectItem(LevelManager& level) { SelectItem(level); }
  static void Clear(LevelManager& level);
};

}  // namespace KelvraMatch
