// Chain input, resolution, lines, scoring, goal counting and the board effects of boosts.
#include <algorithm>
#include <cmath>

#include "board/BoardEffects.h"
#include "board/BoardSprites.h"
#include "board/HighlightManager.h"
#include "board/Item.h"
#include "board/LevelCalls.h"
#include "board/LevelManager.h"
#include "board/PieceEffects.h"
#include "board/Square.h"
#include "board/TipsManager.h"
#include "engine/audio/SoundBase.h"
#include "engine/core/Node.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"

namespace KelvraMatch {

using kelvra::Node;
using kelvra::Vec2;

namespace {
// Straight neighbours are 1 apart and diagonal ones about 1.41, both under the limit of 2 in
// ChainPointerHeld; a square two away is refused. A piece without a square gets 99 and so can't be
// linked.
float GridDistance(const Item& a, const Item& b) {
  if (!a.square || !b.square) return 99;
  const float dc = static_cast<float>(a.square->col - b.square->col);
  const float dr = static_cast<float>(a.square->row - b.square->row);
  return std::sqrt(dc * dc + dr * dr);
}
bool ActsOnRelease(BoostType b) { return b == BoostType::Bomb || b == BoostType::Shovel || b == BoostType::SameColor; }
}  // namespace

// ---- preview

void HighlightManager::Clear(LevelManager& level) {
  for (Square* s : level.squaresArray)
    if (s && s->hightlighted) s->HighLight(false);
  // Pieces leave this list when they are destroyed (LevelManager::ForgetItem).
  for (Item* it : level.highlightedItems) it->SetLight(false);
  level.highlightedItems.clear();
  level.chainStripes_.clear();
}

void HighlightManager::SelectItem(LevelManager& level) {
  for (Square* s : level.squaresArray)
    if (s && s->hightlighted) s->HighLight(false);
  level.chainStripes_.clear();
  for (Item* it : level.chain())
    if (IsStriped(it->CurrentType)) level.chainStripes_.push_back(it);
  level.highlightedItems.clear();
  if (level.chainStripes_.empty() || level.chain().empty()) return;
  Item* end = level.chain().back();
  if (!end->square) return;
  std::vector<Square*> lit;
  if (level.chainStripes_.size() == 1) {
    lit = level.chainStripes_[0]->CurrentType == ItemsTypes::HORIZONTAL_STRIPPED
              ? level.GetRowSquare(end->square->row)
              : level.GetColumnSquare(end->square->col);
  } else {
    lit = level.GetRowSquare(end->square->row);
    auto col = level.GetColumnSquare(end->square->col);
    lit.insert(lit.end(), col.begin(), col.end());
  }
  for (Square* s : lit) {
    if (s->IsNone()) continue;
    s->HighLight(true);
    if (s->item && IsStriped(s->item->CurrentType)) level.highlightedItems.push_back(s->item);
  }
}

// ---- pointer

Item* LevelManager::ItemAtCanvas(Vec2 canvasPos) const {
  if (!gameField_ || squaresArray.empty()) return nullptr;
  const Vec2 local = gameField_->WorldToLocal(canvasPos) - firstSquarePosition;
  const int col = static_cast<int>(std::lround(local.x / settings_.squareWidth));
  const int row = static_cast<int>(std::lround(-local.y / settings_.squareHeight));
  Square* s = GetSquare(col, row);
  if (!s || !s->item || s->item->destroying) return nullptr;
  // Only the inner part of a piece catches the pointer, so a diagonal drag crosses corners cleanly.
  const Vec2 piecePos = s->item->node().localPosition() - firstSquarePosition;
  if (Vec2::Distance(piecePos, local) > 0.68f * settings_.squareWidth / 1.6f) return nullptr;
  return s->item;
}

Square* LevelManager::SquareAtCanvas(Vec2 canvasPos) const {
  if (!gameField_ || squaresArray.empty()) return nullptr;
  const Vec2 local = gameField_->WorldToLocal(canvasPos) - firstSquarePosition;
  const int col = static_cast<int>(std::lround(local.x / settings_.squareWidth));
  const int row = static_cast<int>(std::lround(-local.y / settings_.squareHeight));
  Square* s = GetSquare(col, row);
  return s && !s->IsNone() ? s : nullptr;
}

void LevelManager::ChainPointerHeld(Vec2 canvasPos) {
  OnStartPlay.Invoke();
  TouchItem(ItemAtCanvas(canvasPos));
}

bool LevelManager::TouchSquare(int col, int row) {
  Square* s = GetSquare(col, row);
  return s && s->item && !s->item->destroying && TouchItem(s->item);
}

bool LevelManager::TouchItem(Item* item) {
  if (!item) return false;
  if (item->IsIngredient()) return false;
  if (ActsOnRelease(activatedBoost_)) return false;
  if (selectedColor != -1 && selectedColor != item->COLOR) return false;
  extraCageAddItem = std::max(0, extraCageAddItem);
  selectedColor = item->COLOR;
  if (dragBlocked_ || GameStatus != GameState::Playing || stopSliding) return false;
  const int every = static_cast<int>(settings_.extraItemEvery);
  if (chain_.size() >= 2) offset = GridDistance(*chain_.back(), *item);
  const bool inChain = std::find(chain_.begin(), chain_.end(), item) != chain_.end();
  if (inChain || offset >= 2.0f) {
    if (!inChain) return false;
    const int len = static_cast<int>(chain_.size());
    if (len > 0 && len % (every + extraCageAddItem) == 0 && item->square && item->square->cageHP > 0) --extraCageAddItem;
    if (len < 2 || item != chain_[len - 2]) return false;
    Item* last = chain_.back();
    if (IsStriped(last->CurrentType)) {
      auto it = std::find(gatheredTypes.begin(), gatheredTypes.end(), last->CurrentType);
      if (it != gatheredTypes.end()) gatheredTypes.erase(it);
    }
    last->SleepItem();
    if (last->square) last->square->SetActiveCage(false, false);
    chain_.pop_back();
    HighlightManager::DeselectItem(*this);
    return false;
  }
  if (!chain_.empty()) {
    offset = GridDistance(*chain_.back(), *item);
    if (offset >= 2.0f) {
      offset = 0;
      return false;
    }
  }
  chain_.push_back(item);
  LevelCalls::PlayChainTone(std::clamp(static_cast<int>(chain_.size()) - 1, 0, 9));
  const int len = static_cast<int>(chain_.size());
  bool light = false;
  if (len % (every + extraCageAddItem) == 0) {
    if (item->square && item->square->cageHP > 0)
      ++extraCageAddItem;
    else
      light = true;
  }
  if (IsStriped(item->CurrentType)) gatheredTypes.push_back(item->CurrentType);
  HighlightManager::SelectItem(*this);
  if (item->square) item->square->SetActiveCage(true, true);
  item->AwakeItem();
  if (light) item->SetLight(true);
  return true;
}

void LevelManager::SleepChain() {
  for (Item* it : chain_) {
    it->SleepItem();
    if (it->square) it->square->SetActiveCage(false, false);
  }
  chain_.clear();
  gatheredTypes.clear();
  HighlightManager::Clear(*this);
}

void LevelManager::ChainPointerReleased(Vec2 canvasPos) {
  ReleaseOn(ActsOnRelease(activatedBoost_) ? SquareAtCanvas(canvasPos) : nullptr);
}

bool LevelManager::ReleaseOn(Square* s) {
  if (GameStatus != GameState::Playing) return false;
  bool taken = false;
  if (ActsOnRelease(activatedBoost_)) {
    if (s && !s->IsNone() && !(s->item && s->item->IsIngredient()) && !dragBlocked_) {
      dragBlocked_ = true;
      const BoostType boost = activatedBoost_;
      if (boost == BoostType::Bomb || boost == BoostType::SameColor)
        kelvra::SoundBase::Instance().PlaySound(kelvra::SoundBase::boostBomb);
      waitingBoost_ = boost;
      activatedBoost_ = BoostType::None;
      Host().SpendBoost(boost);
      StartRoutine(BoostEffectCor(boost, s->col, s->row));
      playLog_.AddBoost(LevelClockMs(), boost, PlayCell{s->col, s->row});
      taken = true;
    }
  }
  selectedColor = -1;
  stopSliding = false;
  offset = 0;
  if (chain_.size() < 3) {
    SleepChain();
    return taken;
  }
  std::vector<PlayCell> cells;
  for (const Item* it : chain_)
    if (it->square) cells.push_back({it->square->col, it->square->row});
  playLog_.AddChain(LevelClockMs(), std::move(cells));
  dragBlocked_ = true;
  for (Item* it : chain_) {
    it->awaken = false;
    it->WakeDisplay();
    if (it->square) it->square->SetActiveCage(false, false);
  }
  destroyAnyway = chain_;
  chain_.clear();
  StartFalling();
  if (settings_.limitType == LIMIT::MOVES) settings_.Limit -= 1;
  ++moveID_;
  HighlightManager::Clear(*this);
  return true;
}

// ---- resolution

kelvra::Routine LevelManager::ResolveChain() {
  // The pieces are held by handle: the waits below let destroyed pieces go and new ones take
  // their addresses.
  const std::vector<kelvra::Ref<Item>> list(destroyAnyway.begin(), destroyAnyway.end());
  const int N = static_cast<int>(list.size());
  resolvingCount_ = N;
  const int every = std::max(1, static_cast<int>(settings_.extraItemEvery));
  for (int i = 1; i <= N; ++i) {
    Item* item = list[i - 1].Get();
    if (!item || item->destroying) continue;
    if (item->NextType != ItemsTypes::NONE) continue;
    Square* sq = item->square;
    const bool broke = sq ? sq->IsCageGoingToBroke(0) : true;
    if (broke) {
      if (i == N) DestroyGatheredExtraItems(*item);
      if (i % every == 0) {
        const Vec2 pos = item->node().localPosition();
        startPosFlowers.push_back(pos);
        if (!GetRandomItems(1, RandomUse::Flower).empty()) {
          dragBlocked_ = true;
          SendFlower(gameField_->localPosition() + pos, false, false);
        }
      }
      co_await kelvra::WaitSeconds(0.03);
      if (Item* still = list[i - 1].Get()) still->DestroyItem({.showScore = true});
    } else {
      if (i == N) DestroyGatheredExtraItems(*item);
      if (Item* still = list[i - 1].Get()) still->SleepItem();
    }
  }
  resolvingCount_ = 0;
  destroyAnyway.clear();
}

void LevelManager::DestroyGatheredExtraItems(Item& item) {
  // Two or more striped pieces add a row and a column to the lines fired one by one below, so two
  // horizontal ones give a row, a column and two more rows, all from the chain's last piece.
  if (gatheredTypes.size() >= 2) {
    DestroyStrippedLine(item, false, true);
    DestroyStrippedLine(item, false, false);
  }
  for (ItemsTypes t : std::vector<ItemsTypes>(gatheredTypes)) {
    if (t == ItemsTypes::HORIZONTAL_STRIPPED) DestroyStrippedLine(item, false, true);
    if (t == ItemsTypes::VERTICAL_STRIPPED) DestroyStrippedLine(item, false, false);
  }
}

void LevelManager::DestroyStrippedLine(Item& from, bool boost, bool horizontal) {
  Square* origin = from.square;
  if (!origin) return;
  kelvra::SoundBase::Instance().PlayLimitSound(kelvra::SoundBase::line);
  PlayBombExplosion(from.node().localPosition(), from.COLOR);
  // The beam over the row or column.
  if (effects_) {
    Node& beam = effects_->AddChild("Line");
    const Vec2 p = gameField_->localPosition() + origin->Position();
    beam.SetLocalPosition(p);
    beam.SetSize(horizontal ? Vec2{settings_.maxCols * settings_.squareWidth, 0.5f} : Vec2{0.5f, settings_.maxRows * settings_.squareHeight});
    if (horizontal)
      beam.SetLocalPosition({gameField_->localPosition().x + firstSquarePosition.x + settings_.squareWidth * (settings_.maxCols - 1) * 0.5f, p.y});
    else
      beam.SetLocalPosition({p.x, gameField_->localPosition().y + firstSquarePosition.y - settings_.squareHeight * (settings_.maxRows - 1) * 0.5f});
    beam.AddComponent<LineSweep>(horizontal);
  }
  const auto squares = horizontal ? GetRowSquare(origin->row) : GetColumnSquare(origin->col);
  for (Square* s : squares) {
    Item* p = s->item;
    if (p && p != &from && !p->IsChocoBomb() && !p->IsIngredient()) {
      if (p->destroying) continue;
      if (s->CheckDamage(5)) {
        if (IsStriped(p->CurrentType) && !p->extraChecked) {
          p->extraChecked = true;
          DestroyStrippedLine(*p, false, p->CurrentType != ItemsTypes::HORIZONTAL_STRIPPED);
        } else {
          p->DestroyItem({.showScore = true, .firesOwnLine = true});
        }
      }
    } else if (!p && s->kind().hitByLine) {
      s->DestroyBlock();
    }
  }
  if (!boost) from.DestroyAfterPhysicsStep();
}

// ---- score and goals

void LevelManager::PopupScore(int value, Vec2 pos, int color) {
  score_ += value;
  CheckStars();
  UpdateBar();
  if (!settings_.showPopupScores || !fly_ || !gameField_) return;
  Node& n = fly_->AddChild("ScorePopup");
  n.SetLocalPosition(gameField_->LocalToWorld(pos));
  n.SetSize({120, 44});
  kelvra::TextStyle ts;
  ts.sizePx = 30;
  ts.bold = true;
  ts.color = color >= 0 && color < 6 ? PieceColor(color) : kelvra::Color{255, 240, 160, 255};
  auto& text = n.AddComponent<kelvra::Text>(std::to_string(value), ts);
  text.outlineColor = kelvra::Color{30, 20, 50, 255};
  text.outlinePx = 2;
  n.AddComponent<ScorePopup>();
}

namespace {
struct FlyArrival {
  LevelManager* level;
  bool bomb;
  void operator()() const {
    if (LevelManager::TryInstance() != level) return;
    level->OnCopyArrived(bomb);
  }
};
}  // namespace

void LevelManager::OnCopyArrived(bool bomb) {
  if (bomb) ++targetBombs_;
  if (flyingCopies_ > 0) --flyingCopies_;
  ingredientFly = flyingCopies_ > 0;
  if (GameStatus == GameState::Playing) CheckWinLose();
}

void LevelManager::FlyCopy(Node& obj, const std::string& sprite, Vec2 to, float scale, bool bomb) {
  if (!fly_) return;
  ++flyingCopies_;
  ingredientFly = true;
  Node& n = fly_->AddChild("Copy");
  const Vec2 from = obj.WorldPosition();
  const float px = std::abs(level_->WorldScale().x) * 1.4f * scale;
  n.SetSize({px, px});
  n.AddComponent<kelvra::Image>(sprite);
  const float speed = 0.4f + 0.2f * static_cast<float>(RandomRange(RandomUse::Flight, 0, 1001)) / 1000.0f;
  n.AddComponent<FlyToIcon>(from, to, speed, FlyArrival{this, bomb});
}

void LevelManager::CheckCollectedTarget(Node& obj, Item* item, bool isBlockLayer) {
  for (int i = 0; i < settings_.NumIngredients && i < static_cast<int>(settings_.ingrTarget.size()); ++i) {
    if (settings_.ingrTarget[i].count <= 0 || !item) continue;
    bool match = false;
    std::string sprite;
    if (settings_.target == Target::ITEMS && !item->IsIngredient() && item->COLOR == static_cast<int>(settings_.collectItems[i]) - 1) {
      match = true;
      sprite = PieceSprite(item->COLOR, ItemsTypes::NONE);
    } else if (settings_.target == Target::COLLECT && item->IsIngredient() && item->COLOR == 1000 + i) {
      match = true;
      sprite = settings_.ingrTarget[i].sprite.empty() ? IngredientSprite(i) : settings_.ingrTarget[i].sprite;
    }
    if (match) {
      settings_.ingrTarget[i].count -= 1;
      FlyCopy(obj, sprite, LevelCalls::TargetIconPosition(i), 1.0f, false);
    }
  }
  if (TargetBlocks() >= 1 && isBlockLayer) FlyCopy(obj, "board/block", LevelCalls::TargetIconPosition(-1), 1.0f, false);
  if (settings_.target == Target::BOMBS && item && item->CurrentType == ItemsTypes::BOMB)
    FlyCopy(obj, PieceSprite(item->COLOR, ItemsTypes::BOMB), LevelCalls::TargetIconPosition(-2), 0.25f * 2, true);
}

// ---- effects

void LevelManager::PlayExplosion(Vec2 pos, int color) {
  if (explosions_.empty() || !gameField_) return;
  // Takes the effects in turn: with four of them, the fifth explosion reuses the first. The test
  // for an empty pool also keeps the modulo from dividing by zero.
  ExplosionEffect* e = explosions_[nextExplosion_++ % explosions_.size()];
  const kelvra::Color c = color >= 0 && color < 6 ? PieceColor(color) : kelvra::Color{200, 230, 255, 255};
  e->Play(gameField_->localPosition() + pos, c, kelvra::Random::Range(0.0f, 360.0f), color);
}

void LevelManager::PlayBombExplosion(Vec2 pos, int color) {
  if (blasts_.empty() || !gameField_) return;
  const Vec2 at = gameField_->localPosition() + pos;
  // Lines fired together from one piece (a chain's gathered stripes) make one burst.
  for (BombExplosion* b : blasts_)
    if (b->playing() && b->startedAt() == kelvra::Time::Now() && b->node().localPosition() == at) return;
  BombExplosion* b = blasts_[nextBlast_++ % blasts_.size()];
  // The piece's colour, lightened so the burst reads over pieces of that colour.
  kelvra::Color c{255, 236, 170, 255};
  if (color >= 0 && color < 6) {
    const kelvra::Color p = PieceColor(color);
    // Moves a channel three fifths of the way to 255: 100 becomes 100 + 93 = 193, and 255 stays.
    auto light = [](unsigned char v) { return static_cast<unsigned char>(v + (255 - v) * 3 / 5); };
    c = {light(p.r), light(p.g), light(p.b), 255};
  }
  b->Play(at, c);
}

void LevelManager::SendFlower(Vec2 from, bool directly, bool) {
  for (Flower* f : flowers_) {
    // Uses the first flower at rest; when all are busy none is sent and flowersSent_ stays as it
    // was.
    if (f->Flying() || f->node().activeSelf()) continue;
    ++flowersSent_;
    f->Launch(from, directly);
    return;
  }
}

bool LevelManager::FlowersFlying() const {
  for (Flower* f : flowers_)
    if (f->Flying()) return true;
  return false;
}

bool LevelManager::UseLimitBoost(BoostType boost) {
  if (!IsLimitBoost(boost) || (GameStatus != GameState::Playing && GameStatus != GameState::Map)) return false;
  // Also taken on the map, where the level about to be read sets the limit again.
  if (GameStatus == GameState::Playing) {
    if (DragBlocked()) return false;
    playLog_.AddBoost(LevelClockMs(), boost);
  }
  AddToLimit(settings_.limitType == LIMIT::MOVES ? 5 : 30);
  return true;
}

bool LevelManager::ContinueAfterLoss() {
  if (GameStatus != GameState::GameOver) return false;
  AddToLimit(settings_.limitType == LIMIT::MOVES ? settings_.ExtraFailedMoves : settings_.ExtraFailedSecs);
  playLog_.AddContinue(LevelClockMs());
  SetGameStatus(GameState::Playing);
  RestartTimer();
  return true;
}

void LevelManager::ArmBoost(BoostType boost) {
  if (boost == BoostType::ExtraMoves || boost == BoostType::ExtraTime) {
    AddToLimit(settings_.limitType == LIMIT::MOVES ? 5 : 30);
    Host().SpendBoost(boost);
    activatedBoost_ = BoostType::None;
    return;
  }
  activatedBoost_ = boost;
}

void LevelManager::DestroySameColor(Square& targetSquare) {
  if (!targetSquare.item) return;
  // Copied first, since the loop destroys the target's own piece too.
  const int color = targetSquare.item->COLOR;
  for (Item* it : GetItems())
    if (it->COLOR == color && !it->destroying) it->DestroyItem({.showScore = true});
}

void LevelManager::ApplyBoostOnSquare(BoostType boost, Square& t) {
  switch (boost) {
    // The piece and the obstacle of a square are hit each on its own: a square may hold both.
    case BoostType::Bomb:
      for (Square* s : GetSquaresAround(t)) {
        if (s->item && !s->item->IsChocoBomb() && !s->item->IsIngredient() && s->CheckDamage(5))
          s->item->DestroyItem({.showScore = true});
        if (s->IsHaveDestroybleObstacle()) s->DestroyBlock();
      }
      break;
    case BoostType::Shovel:
      if (t.item && t.CheckDamage(5)) t.item->DestroyItem({.firesOwnLine = true});
      if (t.IsHaveDestroybleObstacle()) t.DestroyBlock();
      break;
    case BoostType::SameColor: DestroySameColor(t); break;
    default: break;
  }
}

kelvra::Routine LevelManager::BoostEffectCor(BoostType boost, int col, int row) {
  co_await kelvra::WaitSeconds(0.5);
  Square* s = GetSquare(col, row);
  if (s) {
    PlayExplosion(s->Position(), -1);
    if (boost == BoostType::Bomb) PlayBombExplosion(s->Position(), -1);
    ApplyBoostOnSquare(boost, *s);
  }
  waitingBoost_ = BoostType::None;
  FindMatchDelay();
  if (boost == BoostType::Shovel) kelvra::SoundBase::Instance().PlaySound(kelvra::SoundBase::shovel);
  else kelvra::SoundBase::Instance().PlaySound(kelvra::SoundBase::explosion);
  HighlightManager::Clear(*this);
}

void LevelManager::FindMatchDelay() { StartRoutine(FindMatchDelayCor()); }

kelvra::Routine LevelManager::FindMatchDelayCor() {
  co_await kelvra::WaitSeconds(0.2);
  StartFalling();
}

void LevelManager::SetColorToRandomItems() { StartRoutine(ColorMixCor()); }

}  // namespace KelvraMatch
