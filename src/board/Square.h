#pragma once
#include <vector>

#include "board/LevelTypes.h"
#include "board/SquareKinds.h"
#include "engine/core/Behaviour.h"
#include "engine/core/Handle.h"
#include "engine/core/Math.h"

namespace kelvra { class Node; class Text; }

namespace KelvraMatch {

class Item;
class LevelManager;

// An obstacle layer on a square; records the kind it gives the square while it is the top layer.
struct BlockLayer {
  kelvra::NodeHandle node;
  SquareTypes type = SquareTypes::EMPTY;
};

// One cell of the board: its ground kind, obstacle layers, cage hit points and the piece on it.
class Square : public kelvra::Behaviour {
 public:
  Square(LevelManager& level, int colIn, int rowIn);

  Item* item = nullptr;
  int row = 0, col = 0;
  SquareTypes type = SquareTypes::EMPTY;
  std::vector<BlockLayer> block;   // last = top
  int cageHP = 0;
  int OldcageHP = 0;
  int cageHPPreview = 0;
  bool cageActive = false;
  bool justHighlighted = false;
  bool canDamage = false;
  bool hightlighted = false;

  Square* GetNeighborLeft(bool safe = false) const;
  Square* GetNeighborRight(bool safe = false) const;
  Square* GetNeighborTop(bool safe = false) const;
  Square* GetNeighborBottom(bool safe = false) const;
  std::vector<Square*> GetAllNeghbors() const;   // bottom, top, left, right

  const SquareKind& kind() const { return KindOf(type); }
  bool IsNone() const { return kind().hole; }
  bool CanGoInto() const;
  bool CanGoOut() const;
  bool CanFallInto() const;
  bool IsHaveDestroybleObstacle() const;
  bool IsHaveSolidAbove() const;
  bool IsCage() const { return kind().holdsPiece; }

  Item* GenItem(bool falling = true);
  void DestroyBlock();
  void FallOut();

  void SetCage(int hp);
  void SetActiveCage(bool active, bool justHighlightedIn);
  bool IsCageGoingToBroke(int extraDamage);
  bool CheckDamage(int damage);
  void AddDagame(int damage);
  void HighLight(bool on);

  // Layers. The obstacle kind of a layer decides its picture.
  void AddLayer(SquareTypes kind, bool second);
  // World position of the square's centre, in the board container's space.
  kelvra::Vec2 Position() const;
  LevelManager& level() const { return level_; }

 protected:
  void OnCreate() override;
  void LateUpdate() override;

 private:
  void ShowCageText();
  LevelManager& level_;
  kelvra::Node* highlight_ = nullptr;
  kelvra::Text* cageText_ = nullptr;
};

}  // namespace KelvraMatch
