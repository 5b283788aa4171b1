#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace KelvraMatch {

// The goal kind of a level, as written after "MODE".
enum class Target : std::int32_t { SCORE = 0, COLLECT = 1, ITEMS = 2, BLOCKS = 3, CAGES = 4, BOMBS = 5 };

// What runs out: moves or seconds.
enum class LIMIT : std::int32_t { MOVES = 0, TIME = 1 };

// Piece colours a collect entry asks for: Item k stands for colour k - 1.
enum class CollectItems : std::int32_t { None = 0, Item1, Item2, Item3, Item4, Item5, Item6 };

enum class Ingredients : std::int32_t { None = 0, Ingredient1, Ingredient2, Ingredient3, Ingredient4 };

// Kinds of a square (and of the obstacle layers on it); the digits of a level file's grid cells.
enum class SquareTypes : std::int32_t {
  NONE = 0,
  EMPTY = 1,
  BLOCK = 2,
  WIREBLOCK = 3,
  SOLIDBLOCK = 4,
  DOUBLESOLIDBLOCK = 5,
  DOUBLEBLOCK = 6,
  UNDESTROYABLE = 7,
  THRIVING = 8,
};

// Kinds of a piece.
enum class ItemsTypes : std::int32_t {
  NONE = 0,
  VERTICAL_STRIPPED = 1,
  HORIZONTAL_STRIPPED = 2,
  PACKAGE = 3,
  CHOCOBOMB = 4,
  INGREDIENT = 5,
  BOMB = 6,
};

inline bool IsStriped(ItemsTypes t) {
  return t == ItemsTypes::VERTICAL_STRIPPED || t == ItemsTypes::HORIZONTAL_STRIPPED;
}

// The level states.
enum class GameState : std::int32_t {
  Map = 0,
  PrepareGame = 1,
  PrepareBoosts = 2,
  Playing = 3,
  Highscore = 4,
  GameOver = 5,
  Pause = 6,
  PreWinAnimations = 7,
  Win = 8,
  WaitForPopup = 9,
  WaitAfterClose = 10,
  BlockedGame = 11,
  Tutorial = 12,
  PreTutorial = 13,
  WaitForPotion = 14,
  PreFailed = 15,
  PreFailedBomb = 16,
  RegenLevel = 17,
};

const char* GameStateName(GameState state);

// One cell of a level layout: the ground and what sits on it.
struct SquareBlocks {
  std::int32_t block = 1;     // SquareTypes value of the ground
  std::int32_t obstacle = 0;  // SquareTypes value of the obstacle, 0 for none
  bool operator==(const SquareBlocks&) const = default;
};

// One collect goal (and, in the game script, one ingredient definition).
struct CollectedIngredients {
  std::string name;
  std::string sprite;   // sprite of the thing to collect; empty for none
  bool check = false;   // bound to an ingredient kind by "COLLECT ITEMS "
  std::int32_t count = 0;
};

}  // namespace KelvraMatch
