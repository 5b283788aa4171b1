#pragma once
#include <array>
#include <optional>

#include "board/LevelTypes.h"

namespace KelvraMatch {

struct LevelSettings;

// What the rules ask of one kind of square, and of the obstacle layers that give a square that kind.
// One row per kind (SquareKinds.cpp): the board, the hint search, the pictures and the play bot all
// read these rows, so a new obstacle is one row there plus its picture in BoardSprites.cpp.
struct SquareKind {
  SquareTypes type = SquareTypes::EMPTY;
  const char* name = "";
  bool hole = false;             // no square at all: pieces fall through it
  bool newPieces = false;        // a new piece may be made here (refill, reshuffle)
  bool piecesFallIn = false;     // a falling or sliding piece may land here
  bool holdsPiece = false;       // the piece here cannot leave while the layer stands (a cage)
  bool chainable = false;        // a piece standing here may be part of a chain
  bool shadowsBelow = false;     // no new piece drops from the top into the squares under it
  bool hitUnderPiece = false;    // loses its top layer when the piece on it is destroyed
  bool hitByNeighbour = false;   // loses a layer when an orthogonal neighbour's piece or layer goes
  bool hitByLine = false;        // a striped line over it (with no piece there) takes a layer
  bool hitByBoost = false;       // a bomb or shovel boost on it (with no piece there) takes a layer
  bool breakable = true;         // false: never loses a layer
  bool blocksGoal = false;       // each layer counts toward a BLOCKS goal
  bool cagesGoal = false;        // counts toward a CAGES goal (with hit points: cageHP)
  bool replacesPiece = false;    // placing it removes the piece that stands there (growth)
  bool grows = false;            // spreads to a free neighbour after a move (at most one per move)
  bool underPiece = false;       // its layers lie under the piece (otherwise over it)
  bool burstsWhenRemoved = false;   // the removed layer bursts in place rather than being thrown off
  bool cracks = true;            // a removed layer plays the crack sound
  int LevelSettings::*score = nullptr;   // points for a removed layer (a scene setting)
  int drawOrder = 3, secondDrawOrder = 3;   // sorting order of its first and second layer pictures
  const char* sprite = "board/block";       // the layer picture
  const char* secondSprite = nullptr;       // the picture of a second layer (nullptr: the same)
  // What the play bot gives a removed layer: on other goals, on a BLOCKS goal, on a COLLECT goal.
  std::array<double, 3> botLayerValue{0, 0, 0};
  // Level-file digits that place this kind: as the first digit (ground), with one and with two
  // layers, and as the second digit (obstacle). -1: none.
  int groundDigit = -1, groundDigitTwoLayers = -1;
  int obstacleDigit = -1, obstacleDigitTwoLayers = -1;
};

inline constexpr std::size_t kKindTableSize = 16;
namespace detail {
extern const std::array<const SquareKind*, kKindTableSize> kKindByType;
}  // namespace detail

// The row of a kind. Kinds without a row of their own (DOUBLEBLOCK, DOUBLESOLIDBLOCK are digits of
// BLOCK and SOLIDBLOCK) read as EMPTY.
inline const SquareKind& KindOf(SquareTypes type) {
  const auto i = static_cast<std::size_t>(type);
  return *detail::kKindByType[i < kKindTableSize ? i : 1];
}

// What one digit of a level-file cell places: a kind and its number of layers.
struct CellLayers {
  SquareTypes kind = SquareTypes::EMPTY;
  int layers = 0;
};
// The first digit of a cell: NONE (a hole), EMPTY, or a ground kind with its layers. Digits that no
// row claims give an ordinary square and suppress the obstacle (nullopt).
std::optional<CellLayers> GroundOfDigit(int digit);
// The second digit: an obstacle kind with its layers; nullopt for none.
std::optional<CellLayers> ObstacleOfDigit(int digit);

}  // namespace KelvraMatch
