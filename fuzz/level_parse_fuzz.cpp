// libFuzzer target for the level file reader: any text either parses into a level whose layout
// matches its size, or is refused with the level left untouched.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "board/LevelData.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace KelvraMatch;
  static const std::vector<CollectedIngredients> defs = {{"a", "", false, 0}, {"b", "", false, 0}};
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  LevelData level;
  const LevelData before = level;
  if (ParseLevelText(text, defs, level)) {
    if (level.levelSquaresFile != before.levelSquaresFile || level.maxCols != before.maxCols) std::abort();
    return 0;
  }
  if (level.maxCols < 1 || level.maxRows < 1 || level.maxCols > LevelData::kMaxBoardSide ||
      level.maxRows > LevelData::kMaxBoardSide)
    std::abort();
  if (level.levelSquaresFile.size() != static_cast<std::size_t>(level.maxCols * level.maxRows)) std::abort();
  if (level.ingrTarget.size() > level.collectItems.size()) std::abort();
  for (const auto& cell : level.levelSquaresFile)
    if (cell.block < 0 || cell.block > 9 || cell.obstacle < 0 || cell.obstacle > 9) std::abort();
  return 0;
}
