#pragma once
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "board/LevelTypes.h"

namespace KelvraMatch {

// Level files are a few hundred bytes; a larger one is refused unread.
inline constexpr std::size_t kMaxLevelFileBytes = 64 * 1024;

// The fields a level file sets (a level's LevelSettings carry them); a field that a file does not
// mention keeps the value it had before the file was read.
struct LevelData {
  static constexpr int kMaxBoardSide = 12;   // larger boards do not fit the canvas
  static constexpr int kMaxColors = 6;       // piece colours that have sprites

  std::int32_t currentLevel = 1;
  Target target = Target::SCORE;
  std::int32_t maxCols = 7;
  std::int32_t maxRows = 8;
  LIMIT limitType = LIMIT::MOVES;
  std::int32_t Limit = 30;
  std::int32_t colorLimit = 5;
  std::int32_t star1 = 1000, star2 = 2000, star3 = 3000;
  std::int32_t starsTargetCount = 0;
  std::int32_t cageHP = 3;
  std::int32_t bombsCollect = 3;
  std::int32_t bombTimer = 10;
  std::vector<CollectedIngredients> ingrTarget;
  std::array<CollectItems, 6> collectItems{};
  std::vector<SquareBlocks> levelSquaresFile = std::vector<SquareBlocks>(81);
  std::int32_t targetBlocks = 0;
  std::int32_t TargetCages = 0;
  std::int32_t NumIngredients = 4;
  bool levelLoaded = false;

  const SquareBlocks& Cell(int col, int row) const { return levelSquaresFile[col + maxCols * row]; }
};

// The settings of one level: the scene's (board geometry, points, the failed-level offer) and the
// level file's values, which replace the file's fields each time a level is read. While the level
// is played the board counts the limit and the goals (collect counts, blocks, cages) down in place.
struct LevelSettings : LevelData {
  bool isTournament = false;
  bool enableInApps = false;   // the boost icons show and the boost shop sells
  float squareWidth = 1.6f, squareHeight = 1.6f;
  float extraItemEvery = 6;    // chain length per extra flower or light
  int scoreForItem = 10, scoreForBlock = 100, scoreForWireBlock = 100, scoreForSolidBlock = 100,
      scoreForThrivingBlock = 100;
  bool showPopupScores = true;
  // What the failed-level offer adds, and its price.
  int ExtraFailedMoves = 5, ExtraFailedSecs = 30, FailedCost = 12;
  int itemsSpriteCount = kMaxColors;   // colours the hint search tries
};

// Parses the text of one level file into `level`. The file is checked as it is read: a
// non-numeric value, a value list shorter than its line needs, a grid cell that is not two digits,
// a short or long grid row, too few or too many grid rows, an out-of-range size, goal kind, limit
// kind or colour count, more collect entries than there are colour slots, a collect binding to an
// unknown ingredient, and a SCORE level without a valid "GETSTARS " line are refused. So are values
// without meaning: a limit, star score, cage strength, bomb count or timer or collect count below
// 1, star scores that do not ascend, a layout without a square, a goal with nothing to do (no
// blocks, no cages, no collect entries), an items colour outside COLOR LIMIT, and a cage on a
// hole or on a ground that places no obstacle ("03", "33", "93": counted, never placed). A UTF-8 byte-order
// mark at the start is skipped; a file over kMaxLevelFileBytes is refused. On refusal
// `level` is left exactly as it was and the returned text says what is wrong and on which line;
// on success the result is empty and `levelLoaded` is set.
// `ingredientDefs` are the ingredient kinds the game script defines (COLLECT entries refer to them).
std::optional<std::string> ParseLevelText(std::string_view text,
                                          const std::vector<CollectedIngredients>& ingredientDefs,
                                          LevelData& level);

// The ingredient kinds of the game, which COLLECT levels refer to by position (the game script's
// definitions, and a replay's, so both read a level file alike).
const std::vector<CollectedIngredients>& GameIngredients();

// The resource name of a level file: "Levels/7" or "Tournament/7".
std::string LevelResourceName(bool tournament, int level);

// Reads a packaged text resource ("Levels/7" is assets/Levels/7.txt). The assets folder is found
// from KELVRA_ASSETS_DIR, the working directory, or next to the program. Empty when missing. Each
// resource is read once; later calls (from any thread) get the same text.
std::optional<std::string> ReadTextResource(const std::string& name);
// How many levels of a set are packaged: files 1, 2, ... up to the first one missing.
int CountLevels(bool tournament);
void SetAssetsDirForTest(std::string dir);

}  // namespace KelvraMatch
