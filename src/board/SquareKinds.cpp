#include "board/SquareKinds.h"

#include <array>

#include "board/LevelData.h"

namespace KelvraMatch {

namespace {

// One row per kind of square.
constexpr SquareKind MakeNone() {
  SquareKind k;
  k.type = SquareTypes::NONE;
  k.name = "hole";
  k.hole = true;
  k.breakable = false;
  k.groundDigit = 0;
  return k;
}

constexpr SquareKind MakeEmpty() {
  SquareKind k;
  k.type = SquareTypes::EMPTY;
  k.name = "square";
  // breakable keeps its default of true although there is no layer, so DestroyBlock on a plain
  // square still reaches the neighbours.
  k.newPieces = k.piecesFallIn = k.chainable = true;
  k.groundDigit = 1;
  return k;
}

constexpr SquareKind MakeBlock() {
  SquareKind k;
  k.type = SquareTypes::BLOCK;
  k.name = "block";
  k.newPieces = k.piecesFallIn = k.chainable = true;
  k.underPiece = true;
  k.hitUnderPiece = k.hitByLine = true;
  k.blocksGoal = true;
  k.burstsWhenRemoved = true;
  k.cracks = false;
  k.score = &LevelSettings::scoreForBlock;
  k.drawOrder = k.secondDrawOrder = 1;
  k.sprite = "board/block";
  k.secondSprite = "board/block2";
  k.botLayerValue = {1, 12, 1};
  k.groundDigit = 2;
  k.groundDigitTwoLayers = 6;
  return k;
}

constexpr SquareKind MakeCage() {
  SquareKind k;
  k.type = SquareTypes::WIREBLOCK;
  k.name = "cage";
  k.newPieces = k.chainable = true;
  k.holdsPiece = k.shadowsBelow = true;
  k.cagesGoal = true;
  k.score = &LevelSettings::scoreForWireBlock;
  k.sprite = "board/cage";
  k.obstacleDigit = 3;
  return k;
}

constexpr SquareKind MakeSolid() {
  SquareKind k;
  k.type = SquareTypes::SOLIDBLOCK;
  k.name = "solid block";
  k.shadowsBelow = true;
  k.hitByNeighbour = k.hitByLine = k.hitByBoost = true;
  k.score = &LevelSettings::scoreForSolidBlock;
  k.secondDrawOrder = 4;
  k.sprite = "board/solid";
  k.secondSprite = "board/solid2";
  k.botLayerValue = {2, 4, 4};
  k.obstacleDigit = 4;
  k.obstacleDigitTwoLayers = 5;
  return k;
}

constexpr SquareKind MakeRock() {
  SquareKind k;
  k.type = SquareTypes::UNDESTROYABLE;
  k.name = "undestroyable block";
  k.shadowsBelow = true;
  // DestroyBlock returns at once on this flag, before it hits any neighbour.
  k.breakable = false;
  k.sprite = "board/undestroyable";
  k.obstacleDigit = 7;
  return k;
}

constexpr SquareKind MakeGrowth() {
  SquareKind k;
  k.type = SquareTypes::THRIVING;
  k.name = "growing block";
  k.shadowsBelow = true;
  k.hitByNeighbour = k.hitByLine = k.hitByBoost = true;
  k.grows = k.replacesPiece = true;
  k.burstsWhenRemoved = true;
  k.score = &LevelSettings::scoreForThrivingBlock;
  k.sprite = "board/thriving";
  k.botLayerValue = {4, 4, 4};
  k.obstacleDigit = 8;
  return k;
}

constexpr SquareKind kKinds[] = {MakeNone(), MakeEmpty(), MakeBlock(), MakeCage(), MakeSolid(), MakeRock(), MakeGrowth()};
// Has to stay the index of MakeEmpty() in kKinds, since the table falls back on it.
constexpr std::size_t kEmptyRow = 1;

constexpr std::array<const SquareKind*, kKindTableSize> MakeTable() {
  std::array<const SquareKind*, kKindTableSize> t{};
  for (auto& p : t) p = &kKinds[kEmptyRow];   // kinds without a row read as an ordinary square
  // A type value of kKindTableSize or more would fail to compile, because the table is built in a
  // constant expression.
  for (const SquareKind& k : kKinds) t[static_cast<std::size_t>(k.type)] = &k;
  return t;
}

}  // namespace

namespace detail {
// Being constinit, the table is ready before any dynamic initialisation, so static constructors
// can already call KindOf.
constinit const std::array<const SquareKind*, kKindTableSize> kKindByType = MakeTable();
}  // namespace detail

// Digit 2 gives BLOCK with one layer and 6 gives it with two; holes and plain squares have none.
// Pass no negative digit: -1 marks an unused field and would match.
std::optional<CellLayers> GroundOfDigit(int digit) {
  for (const SquareKind& k : kKinds) {
    if (k.groundDigit == digit) return CellLayers{k.type, k.hole || k.type == SquareTypes::EMPTY ? 0 : 1};
    if (k.groundDigitTwoLayers == digit) return CellLayers{k.type, 2};
  }
  return std::nullopt;
}

// Digit 4 gives SOLIDBLOCK with one layer, 5 with two, and 0 gives nullopt. The same ban on -1
// applies.
std::optional<CellLayers> ObstacleOfDigit(int digit) {
  for (const SquareKind& k : kKinds) {
    if (k.obstacleDigit == digit) return CellLayers{k.type, 1};
    if (k.obstacleDigitTwoLayers == digit) return CellLayers{k.type, 2};
  }
  return std::nullopt;
}

}  // namespace KelvraMatch
