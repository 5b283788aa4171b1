// Building the board and the grid queries.
#include <algorithm>

#include "board/BoardSprites.h"
#include "board/Item.h"
#include "board/LevelCalls.h"
#include "board/LevelManager.h"
#include "board/PieceEffects.h"
#include "board/Square.h"
#include "engine/core/Node.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/ui/Image.h"

namespace KelvraMatch {

using kelvra::Node;
using kelvra::Vec2;

void LevelManager::GenerateLevel() {
  squaresArray.assign(static_cast<std::size_t>(settings_.maxCols * settings_.maxRows), nullptr);
  for (int row = 0; row < settings_.maxRows; ++row) {
    for (int col = 0; col < settings_.maxCols; ++col) {
      Node& n = gameField_->AddChild("Square_" + std::to_string(col) + "_" + std::to_string(row));
      n.SetLocalPosition(firstSquarePosition + Vec2{settings_.squareWidth * col, -settings_.squareHeight * row});
      n.SetSize({1.6f, 1.6f});
      n.SetSortingOrder(0);
      n.SetLayer("Default");
      const bool odd = ((settings_.maxCols - 1 - col + row) % 2) != 0;
      auto& img = n.AddComponent<kelvra::Image>(odd ? "board/sq1" : "board/sq0");
      Square& sq = n.AddComponent<Square>(*this, col, row);
      squaresArray[col + settings_.maxCols * row] = &sq;
      sq.type = SquareTypes::EMPTY;
      // The first digit: a hole, an ordinary square or a ground kind with its layers; a digit that
      // places nothing gives an ordinary square and suppresses the obstacle.
      const auto ground = GroundOfDigit(settings_.Cell(col, row).block);
      if (!ground) continue;
      if (KindOf(ground->kind).hole) {
        img.SetEnabled(false);
        sq.type = ground->kind;
        continue;
      }
      for (int layer = 0; layer < ground->layers; ++layer) sq.AddLayer(ground->kind, layer > 0);
      sq.type = ground->kind;
      CreateObstacles(sq, col, row);
    }
  }
}

void LevelManager::CreateObstacles(Square& sq, int col, int row, std::optional<SquareTypes> obstacle) {
  // The cell's obstacle digit, or one layer of the given kind (a growing block spreading).
  const auto placed = obstacle ? std::optional<CellLayers>(CellLayers{*obstacle, 1}) : ObstacleOfDigit(settings_.Cell(col, row).obstacle);
  if (!placed) return;
  const SquareKind& k = KindOf(placed->kind);
  for (int layer = 0; layer < placed->layers; ++layer) sq.AddLayer(placed->kind, layer > 0);
  if (k.replacesPiece && sq.item) sq.item->Remove(true);
  sq.type = placed->kind;
  if (k.holdsPiece) sq.SetCage(settings_.cageHP);
}

void LevelManager::GenerateNewItems(bool falling) {
  for (int col = 0; col < settings_.maxCols; ++col) {
    for (int row = settings_.maxRows - 1; row >= 0; --row) {
      Square* s = GetSquare(col, row);
      if (!s || s->IsNone() || !s->CanGoInto() || s->item) continue;
      if (falling && s->IsHaveSolidAbove()) continue;
      s->GenItem(falling);
    }
  }
}

void LevelManager::AnimateField() {
  const Vec2 P{-settings_.maxCols * 1.6f * 0.5f + 0.8f, settings_.maxRows / 1.4f + (settings_.target == Target::COLLECT ? 0.3f : 0.0f)};
  if (fieldAnim_) fieldAnim_->Play(P);
}

void LevelManager::GenerateOutline() {
  // A soft frame behind the board; holes show the background through it.
  Node& frame = gameField_->AddChild("Outline");
  frame.SetSortingOrder(-1);
  const float w = settings_.maxCols * settings_.squareWidth + 0.5f, h = settings_.maxRows * settings_.squareHeight + 0.5f;
  frame.SetSize({w, h});
  frame.SetLocalPosition(firstSquarePosition + Vec2{settings_.squareWidth * (settings_.maxCols - 1) * 0.5f, -settings_.squareHeight * (settings_.maxRows - 1) * 0.5f});
  frame.AddComponent<kelvra::Image>().SetColor(kelvra::Color{20, 18, 40, 150});
}

Square* LevelManager::GetSquare(int col, int row, bool safe) const {
  if (squaresArray.empty()) return nullptr;
  if (safe) {
    col = std::clamp(col, 0, settings_.maxCols - 1);
    row = std::clamp(row, 0, settings_.maxRows - 1);
  }
  if (row < 0 || col < 0 || row >= settings_.maxRows || col >= settings_.maxCols) return nullptr;
  const std::size_t i = static_cast<std::size_t>(col + settings_.maxCols * row);
  return i < squaresArray.size() ? squaresArray[i] : nullptr;
}

std::vector<Item*> LevelManager::GetItems() const {
  std::vector<Item*> out;
  for (Square* s : squaresArray)
    if (s && s->item) out.push_back(s->item);
  return out;
}

// The result has nine entries, the centre included. Clamping repeats squares at an edge: around
// (0, 0) the corner itself comes four times, (1, 0) and (0, 1) twice each and (1, 1) once, so a
// caller that acts per entry meets them again.
std::vector<Square*> LevelManager::GetSquaresAround(const Square& sq) const {
  std::vector<Square*> out;
  for (int r = sq.row - 1; r <= sq.row + 1; ++r)
    for (int c = sq.col - 1; c <= sq.col + 1; ++c) out.push_back(GetSquare(c, r, true));
  return out;
}

std::vector<Item*> LevelManager::GetItemsAround(const Square& sq) const {
  std::vector<Item*> out;
  for (Square* s : GetSquaresAround(sq)) out.push_back(s ? s->item : nullptr);
  return out;
}

// On an edge the clamped neighbour is sq itself, so its own piece can be in the result unless
// exceptList names it. A COLOR of -1 accepts any colour.
std::vector<Item*> LevelManager::GetItemsCross(const Square& sq, const std::vector<Item*>& exceptList, int COLOR) const {
  std::vector<Item*> out;
  for (Square* s : {GetSquare(sq.col - 1, sq.row, true), GetSquare(sq.col + 1, sq.row, true),
                    GetSquare(sq.col, sq.row - 1, true), GetSquare(sq.col, sq.row + 1, true)}) {
    if (!s || !s->item) continue;
    if (std::find(exceptList.begin(), exceptList.end(), s->item) != exceptList.end()) continue;
    if (COLOR != -1 && s->item->COLOR != COLOR) continue;
    out.push_back(s->item);
  }
  return out;
}

std::vector<Square*> LevelManager::GetRowSquare(int row) const {
  std::vector<Square*> out;
  for (int c = 0; c < settings_.maxCols; ++c)
    if (Square* s = GetSquare(c, row)) out.push_back(s);
  return out;
}

std::vector<Square*> LevelManager::GetColumnSquare(int col) const {
  std::vector<Square*> out;
  for (int r = 0; r < settings_.maxRows; ++r)
    if (Square* s = GetSquare(col, r)) out.push_back(s);
  return out;
}

std::vector<Item*> LevelManager::GetRow(int row) const {
  std::vector<Item*> out;
  for (Square* s : GetRowSquare(row)) out.push_back(s->item);
  return out;
}

std::vector<Item*> LevelManager::GetColumn(int col) const {
  std::vector<Item*> out;
  for (Square* s : GetColumnSquare(col)) out.push_back(s->item);
  return out;
}

std::vector<Square*> LevelManager::GetBottomRow() const {
  std::vector<Square*> out;
  for (int c = 0; c < settings_.maxCols; ++c) {
    for (int r = settings_.maxRows - 1; r >= 0; --r) {
      Square* s = GetSquare(c, r);
      if (s && !s->IsNone()) {
        out.push_back(s);
        break;
      }
    }
  }
  return out;
}

// Draws without repeats by erasing each pick from the candidates, and returns fewer than count
// when they run out. Caged pieces, pieces being destroyed and pieces with a special kind, present
// or pending, are left out.
std::vector<Item*> LevelManager::GetRandomItems(int count, RandomUse use) {
  std::vector<Item*> candidates;
  for (Item* it : GetItems())
    if (it->IsOrdinary() && !it->destroying && !(it->square && it->square->IsCage())) candidates.push_back(it);
  std::vector<Item*> out;
  while (static_cast<int>(out.size()) < count && !candidates.empty()) {
    const int i = RandomRange(use, 0, static_cast<int>(candidates.size()));
    out.push_back(candidates[i]);
    candidates.erase(candidates.begin() + i);
  }
  return out;
}

std::vector<Item*> LevelManager::GetAllExtraItems() const {
  std::vector<Item*> out;
  for (Item* it : GetItems())
    if (it->CurrentType != ItemsTypes::NONE) out.push_back(it);
  return out;
}

// Ingredient i carries COLOR 1000 + i, so i = 1 looks for 1001; a negative i takes them all.
std::vector<Item*> LevelManager::GetIngredients(int i) const {
  std::vector<Item*> out;
  for (Item* it : GetItems())
    if (it->IsIngredient() && (i < 0 || it->COLOR == 1000 + i)) out.push_back(it);
  return out;
}

// Counts in live_ instead of the squares, and leaves out pieces being destroyed, which
// GetIngredients still returns while they sit in a square.
int LevelManager::CountBoardIngredients(int kind) const {
  int n = 0;
  for (Item* it : live_)
    if (!it->destroying && it->IsIngredient() && (kind < 0 || it->COLOR == 1000 + kind)) ++n;
  return n;
}

void LevelManager::InitTargets() {
  OnBoardBuilt.Invoke(*this);
  if (settings_.target == Target::BOMBS) StartRoutine(InitBombsCor());
}

}  // namespace KelvraMatch
