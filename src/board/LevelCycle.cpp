// The move cycle: destruction, falling, refill, growth, bombs, reshuffle and the finale.
#include <algorithm>

#include "board/BoardEffects.h"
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

namespace KelvraMatch {

using kelvra::Vec2;

void LevelManager::StartFalling() { StartRoutine(FallingDown()); }

void LevelManager::StartHintSearch() {
  if (tips_) tips_->CheckPossibleCombines();
}

// The move cycle: waves of clearing and refilling until nothing is left to go and no piece slid,
// then the board settles and the move ends.
kelvra::Routine LevelManager::FallingDown() {
  cycleRunning_ = true;
  extraCageAddItem = 0;
  bool slid = false;   // the last wave ended with pieces sliding aside
  int combo = 0;
  co_await kelvra::WaitSeconds(0.1);
  while (true) {
    combo = static_cast<int>(destroyAnyway.size());
    co_await ClearAndRefill(slid);
    slid = SlidePiecesAside();
    if (destroyAnyway.empty() && !slid) break;
    co_await kelvra::WaitSeconds(0.1);
  }
  RemoveStrayPieces();
  GrowOneBlock();
  EndMove(combo);
  co_await kelvra::EndOfFrame();
  BombTick();
  if (GameStatus == GameState::Playing) StartHintSearch();
}

// One wave: the marked pieces are destroyed, the rest fall and slide into the gaps, ingredients on
// the bottom row are marked to go, new pieces drop in; the wave ends when nothing falls any more.
// After pieces slid aside, the pause before the falling is skipped.
kelvra::Routine LevelManager::ClearAndRefill(bool afterSlide) {
  co_await ResolveChain();
  destroyAnyway.clear();
  while (std::any_of(live_.begin(), live_.end(), [](Item* it) { return it->InDestroyAnimation(); }))
    co_await kelvra::WaitSeconds(0.1);
  for (int pass = 0; pass < 20; ++pass)
    for (int col = 0; col < settings_.maxCols; ++col)
      for (int row = settings_.maxRows - 1; row >= 0; --row)
        if (Square* s = GetSquare(col, row)) s->FallOut();
  if (!afterSlide) co_await kelvra::WaitSeconds(0.2);
  CheckIngredient();
  for (Item* it : GetItems()) it->StartFalling();
  co_await kelvra::WaitSeconds(0.2);
  GenerateNewItems(true);
  co_await kelvra::WaitSeconds(0.1);
  if (GameStatus != GameState::PreWinAnimations)
    while (std::any_of(live_.begin(), live_.end(), [](Item* it) { return it->falling && !it->destroying; }))
      co_await kelvra::WaitSeconds(0.1);
}

// Pieces with a free square diagonally below slide into it (every piece is tried); true if one did.
bool LevelManager::SlidePiecesAside() {
  bool found = false;
  for (int col = 0; col < settings_.maxCols; ++col)
    for (int row = settings_.maxRows - 1; row >= 0; --row) {
      Square* s = GetSquare(col, row);
      if (s && s->item && s->item->GetNearEmptySquares()) found = true;
    }
  return found;
}

// Pieces that are not the registered piece of their square go.
void LevelManager::RemoveStrayPieces() {
  for (Item* it : std::vector<Item*>(live_))
    if (!it->destroying && (!it->square || it->square->item != it)) it->Remove(false);
}

// A growing block spreads to a free ordinary neighbour: at most one new block per move.
void LevelManager::GrowOneBlock() {
  for (int col = 0; col < settings_.maxCols; ++col)
    for (int row = settings_.maxRows - 1; row >= 0; --row) {
      Square* s = GetSquare(col, row);
      if (!s || !s->kind().grows) continue;
      for (Square* n : GetSquaresAround(*s)) {
        if (!n->CanFallInto()) continue;
        if (RandomRange(RandomUse::Growth, 0, 5) == 0 && n->type == SquareTypes::EMPTY) {
          CreateObstacles(*n, n->col, n->row, s->type);
          return;
        }
      }
    }
}

// The move is over: the goal is checked, a long chain is praised, and input is taken again.
void LevelManager::EndMove(int combo) {
  if (GameStatus == GameState::Playing && !ingredientFly) CheckWinLose();
  if (GameStatus == GameState::Playing) {
    const int praise = combo >= 12 ? 3 : combo >= 9 ? 2 : combo >= 6 ? 1 : 0;
    if (praise) Host().ShowBanner("gratzWord" + std::to_string(praise), 1.2);
  }
  comboLast_ = combo;
  gatheredTypes.clear();
  startPosFlowers.clear();
  dragBlocked_ = false;
  cycleRunning_ = false;
}

// Queues ingredients that have reached the bottom row. The search in destroyAnyway keeps a piece
// from being queued twice.
void LevelManager::CheckIngredient() {
  for (Square* s : GetBottomRow()) {
    Item* it = s->item;
    if (it && it->IsIngredient() && !it->destroying &&
        std::find(destroyAnyway.begin(), destroyAnyway.end(), it) == destroyAnyway.end())
      destroyAnyway.push_back(it);
  }
}

// Counts down the bombs on a copy of live_, so changes to that list cannot upset the loop. A timer
// of 1 drops to 0 and fails the level if it is being played; the return then leaves later bombs
// uncounted, so only one failure routine starts.
void LevelManager::BombTick() {
  for (Item* it : std::vector<Item*>(live_)) {
    if (it->CurrentType != ItemsTypes::BOMB || it->destroying) continue;
    it->bombTimer -= 1;
    if (it->bombTimer <= 0 && GameStatus == GameState::Playing) {
      it->bombTimer = 0;
      SetGameStatus(GameState::PreFailedBomb);
      StartRoutine(BombFailCor(kelvra::Ref<Item>(it)));
      return;
    }
  }
}

kelvra::Routine LevelManager::BombFailCor(kelvra::Ref<Item> bombRef) {
  if (Item* bomb = bombRef.Get()) {
    bomb->AwakeItem();
    bomb->DrawInFront(8);
    if (bomb->square && bomb->square->item == bomb) bomb->square->item = nullptr;
    bomb->square = nullptr;
    const Vec2 start = bomb->node().localPosition();
    const Vec2 centre = firstSquarePosition + Vec2{settings_.squareWidth * (settings_.maxCols - 1) * 0.5f,
                                                   -settings_.squareHeight * (settings_.maxRows - 1) * 0.5f};
    const double t0 = kelvra::Time::Now();
    while (kelvra::Time::Now() - t0 < 1.0) {
      co_await kelvra::NextFrame();
      if (!bombRef) co_return;
      const float t = static_cast<float>((kelvra::Time::Now() - t0) / 1.0);
      bomb->node().SetLocalPosition(Vec2::Lerp(start, centre, t));
      bomb->node().SetLocalScale(0.9f + 1.2f * t);
    }
    if (bombRef) PlayBombExplosion(bomb->node().localPosition(), bomb->COLOR);
  }
  if (GameStatus == GameState::PreFailedBomb) SetGameStatus(GameState::GameOver);
}

kelvra::Routine LevelManager::InitBombsCor() {
  co_await kelvra::WaitSeconds(1.0);
  int onBoard = 0;
  for (Item* it : GetItems())
    if (it->CurrentType == ItemsTypes::BOMB || it->NextType == ItemsTypes::BOMB) ++onBoard;
  for (Item* it : GetRandomItems(settings_.bombsCollect - onBoard, RandomUse::Bombs)) {
    it->NextType = ItemsTypes::BOMB;
    it->ChangeType();
  }
}

// ---- reshuffle

void LevelManager::NoMatches() {
  if (GameStatus != GameState::Playing) return;
  StartRoutine(NoMatchesCor());
}

kelvra::Routine LevelManager::NoMatchesCor() {
  kelvra::SoundBase::Instance().PlaySound(kelvra::SoundBase::reshuffle);
  Host().ShowBanner("NoMoreMatches", 1.5);
  SetGameStatus(GameState::RegenLevel);
  co_await kelvra::WaitSeconds(1.0);
  ReGenLevel();
}

void LevelManager::ReGenLevel() {
  itemsHided = false;
  dragBlocked_ = true;
  if (GameStatus != GameState::Playing) {
    const bool smooth = GameStatus == GameState::RegenLevel;
    for (Item* it : GetItems()) {
      if (it->IsIngredient()) continue;
      it->Remove(smooth);
    }
  }
  GenerateNewItems(false);
  if (settings_.target == Target::BOMBS) StartRoutine(InitBombsCor());
  dragBlocked_ = false;
  SetGameStatus(GameState::Playing);
  OnLevelLoaded.Invoke();
}

// ---- finale

kelvra::Routine LevelManager::PreWinAnimationsCor() {
  if (!Host().LosingLifeEveryGame()) Host().GiveBackLife();
  kelvra::SoundBase::Instance().PlaySound(kelvra::SoundBase::complete);
  Host().ShowBanner("PreCompleteBanner", 3.0);
  const Vec2 counterCanvas = LevelCalls::LimitCounterPosition();
  co_await kelvra::WaitSeconds(1.0);
  const int n = settings_.limitType == LIMIT::MOVES ? std::clamp(settings_.Limit, 0, 8) : 3;
  for (int i = 0; i < n; ++i) {
    if (settings_.limitType == LIMIT::MOVES) settings_.Limit -= 1;
    const Vec2 from = level_->WorldToLocal(counterCanvas);
    SendFlower(from, true, true);
    co_await kelvra::WaitSeconds(0.5);
  }
  settings_.Limit = 0;
  while (FlowersFlying()) {
    co_await kelvra::WaitSeconds(0.3);
  }
  // Fire every special piece, one at a time, each followed by a move cycle. A piece held by a
  // standing cage cannot go, so it is left out (otherwise the finale would never end).
  for (int guard = 0; guard < 200; ++guard) {
    Item* next = nullptr;
    for (Item* it : GetAllExtraItems()) {
      if (it->destroying) continue;
      if (it->square && it->square->IsCage() && it->square->cageHP > 0) continue;
      next = it;
      break;
    }
    if (!next) {
      co_await kelvra::WaitSeconds(1.0);
      break;
    }
    next->DestroyItem({.firesOwnLine = true});
    dragBlocked_ = true;
    co_await kelvra::WaitSeconds(0.1);
    co_await FallingDown();
    co_await kelvra::WaitSeconds(1.0);
    while (dragBlocked_) co_await kelvra::NextFixedStep();
  }
  while (dragBlocked_) {
    co_await kelvra::WaitSeconds(0.2);
  }
  Host().SaveLevelResult(Host().GameTypeName(), settings_.currentLevel, stars_, score_);
  SetGameStatus(GameState::Win);
}

}  // namespace KelvraMatch
