#include "board/SquareKinds.h"

#include <array>

#include "board/LevelManager.h"

namespace KelvraMatch {

namespace {

SquareKind Row(SquareTypes type, const char* name) {
  SquareKind k;
  k.type = type;
  k.name = name;
  return k;
}

// One row per kind of square.
std::array<SquareKind, 7> MakeKinds() {
  SquareKind none = Row(SquareTypes::NONE, "hole");
  none.hole = true;
  none.breakable = false;
  none.groundDigit = 0;

  SquareKind empty = Row(SquareTypes::EMPTY, "square");
  empty.newPieces = empty.piecesFallIn = empty.chainable = true;
  empty.groundDigit = 1;

  SquareKind block = Row(SquareTypes::BLOCK, "block");
  block.newPieces = block.piecesFallIn = block.chainable = true;
  block.underPiece = true;
  block.hitUnderPiece = block.hitByLine = true;
  block.blocksGoal = true;
  block.burstsWhenRemoved = true;
  block.cracks = false;
  block.score = &LevelManager::scoreForBlock;
  block.drawOrder = block.secondDrawOrder = 1;
  block.sprite = "board/block";
  block.secondSprite = "board/block2";
  block.botLayerValue = {1, 12, 1};
  block.groundDigit = 2;
  block.groundDigitTwoLayers = 6;

  SquareKind cage = Row(SquareTypes::WIREBLOCK, "cage");
  cage.newPieces = cage.chainable = true;
  cage.holdsPiece = cage.shadowsBelow = true;
  cage.cagesGoal = true;
  cage.score = &LevelManager::scoreForWireBlock;
  cage.sprite = "board/cage";
  cage.obstacleDigit = 3;

  SquareKind solid = Row(SquareTypes::SOLIDBLOCK, "solid block");
  solid.shadowsBelow = true;
  solid.hitByNeighbour = solid.hitByLine = solid.hitByBoost = true;
  solid.score = &LevelManager::scoreForSolidBlock;
  solid.secondDrawOrder = 4;
  solid.sprite = "board/solid";
  solid.secondSprite = "board/solid2";
  solid.botLayerValue = {2, 4, 4};
  solid.obstacleDigit = 4;
  solid.obstacleDigitTwoLayers = 5;

  SquareKind rock = Row(SquareTypes::UNDESTROYABLE, "undestroyable block");
  rock.shadowsBelow = true;
  rock.breakable = false;
  rock.sprite = "board/undestroyable";
  rock.obstacleDigit = 7;

  SquareKind growth = Row(SquareTypes::THRIVING, "growing block");
  growth.shadowsBelow = true;
  growth.hitByNeighbour = growth.hitByLine = growth.hitByBoost = true;
  growth.grows = growth.replacesPiece = true;
  growth.burstsWhenRemoved = true;
  growth.score = &LevelManager::scoreForThrivingBlock;
  growth.sprite = "board/thriving";
  growth.botLayerValue = {4, 4, 4};
  growth.obstacleDigit = 8;

  return {none, empty, block, cage, solid, rock, growth};
}

const std::array<SquareKind, 7>& Kinds() {
  static const std::array<SquareKind, 7> kinds = MakeKinds();
  return kinds;
}

}  // namespace

const SquareKind& KindOf(SquareTypes type) {
  // Indexed by the enumeration's number; kinds without a row read as an ordinary square.
  static const std::array<const SquareKind*, 16> byType = [] {
    std::array<const SquareKind*, 16> t{};
    for (const SquareKind& k : Kinds()) t[static_cast<std::size_t>(k.type)] = &k;
    for (auto& p : t)
      if (!p) p = &Kinds()[1];
    return t;
  }();
  const auto i = static_cast<std::size_t>(type);
  return i < byType.size() ? *byType[i] : Kinds()[1];
}

std::optional<CellLayers> GroundOfDigit(int digit) {
  for (const SquareKind& k : Kinds()) {
    if (k.groundDigit == digit) return CellLayers{k.type, k.hole || k.type == SquareTypes::EMPTY ? 0 : 1};
    if (k.groundDigitTwoLayers == digit) return CellLayers{k.type, 2};
  }
  return std::nullopt;
}

std::optional<CellLayers> ObstacleOfDigit(int digit) {
  for (const SquareKind& k : Kinds()) {
    if (k.obstacleDigit == digit) return CellLayers{k.type, 1};
    if (k.obstacleDigitTwoLayers == digit) return CellLayers{k.type, 2};
  }
  return std::nullopt;
}

}  // namespace KelvraMatch
