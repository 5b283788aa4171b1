#include "board/Item.h"

#include <algorithm>
#include <cmath>

#include "board/BoardSprites.h"
#include "board/LevelManager.h"
#include "board/PieceEffects.h"
#include "board/Square.h"
#include "engine/audio/SoundBase.h"
#include "engine/core/Node.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"

namespace KelvraMatch {

using kelvra::Vec2;

namespace {
constexpr double kAppearSec = 0.25;
constexpr double kDestroySec = 0.25;
constexpr float kBaseScale = 0.9f;
}  // namespace

Item::Item(LevelManager& level, Square* squareIn, bool fallingIn)
    : square(squareIn), justCreatedItem(fallingIn), serial(++level.pieceSerial_), level_(level) {
  if (square) square->item = this;
}

Item::~Item() = default;

void Item::OnCreate() {
  level_.live_.push_back(this);
  node().SetSize({1.6f, 1.6f});
  // A placeholder picture; GenColor replaces it once the colour is known.
  image_ = &node().AddComponent<kelvra::Image>(PieceSprite(0, ItemsTypes::NONE));
  kelvra::Node& glow = node().AddChild("Glow");
  glow.SetSize({1.9f, 1.9f});
  glow.AddComponent<kelvra::Image>("board/glow");
  // Starts hidden. SetLight shows it, and so does AwakeItem for a bomb.
  glow.SetActive(false);
  glow_ = &glow;
  animEvents_ = &node().AddComponent<ItemAnimEvents>(*this);
}

void Item::OnEnable() {
  // Routines can start once the piece is enabled, so the colour choice (which starts the fall) is here.
  if (colored_) return;
  colored_ = true;
  falling = true;
  GenColor();
  // On a time level one new ordinary piece in twenty carries five extra seconds.
  if (level_.settings().limitType == LIMIT::TIME && CurrentType == ItemsTypes::NONE && justCreatedItem &&
      level_.RandomRange(RandomUse::TimeBonus, 0, 20) == 0) {
    has5sec = true;
    WorldLabel(node(), "5sec", "+5", 20, {0.4f, 0.45f}, {40, 26}, kelvra::Color{255, 250, 180, 255});
  }
}

void Item::OnDestroy() {
  // When the whole scene goes, the level (and its squares) may already be gone.
  if (LevelManager::TryInstance() != &level_) return;
  if (square && square->item == this) square->item = nullptr;
  level_.ForgetItem(this);
}

// ---- colour and kind

void Item::GenColor(int exceptColor, bool onlyNONEType) {
  const int c = square ? square->col : 0;
  const int r = square ? square->row : 0;
  // The compared positions read the piece's row as a column and its column as a row.
  std::vector<int> avoid;
  if (c >= 2) {
    Square* s = level_.GetSquare(r, c - 1);
    if (s && s->CanGoInto() && s->item) avoid.push_back(s->item->COLOR);
  }
  if (c < level_.settings().maxCols - 1) {
    Square* s = level_.GetSquare(r, c + 1);
    if (s && s->CanGoOut() && s->item) avoid.push_back(s->item->COLOR);
  }
  if (r < level_.settings().maxRows) {
    Square* s = level_.GetSquare(r + 1, c);
    if (s && s->CanGoOut() && s->item) avoid.push_back(s->item->COLOR);
  }
  std::vector<int> candidates;
  for (int k = 0; k < level_.settings().colorLimit; ++k) {
    if (k == exceptColor) continue;
    if (std::find(avoid.begin(), avoid.end(), k) != avoid.end()) continue;
    candidates.push_back(k);
  }
  int color = candidates.empty() ? level_.RandomRange(RandomUse::Refill, 0, level_.settings().colorLimit)
                                 : candidates[level_.RandomRange(RandomUse::Refill, 0, static_cast<int>(candidates.size()))];
  level_.lastRandColor = color;
  COLOR = color;
  if (image_) image_->SetSprite(PieceSprite(color, ItemsTypes::NONE));

  if (NextType != ItemsTypes::NONE && static_cast<int>(NextType) <= 4) {
    RefreshSprite();
    return;
  }
  if (level_.settings().target == Target::COLLECT) {
    for (int i = 0; i < level_.settings().NumIngredients && i < static_cast<int>(level_.settings().ingrTarget.size()); ++i) {
      const int onBoard = level_.CountBoardIngredients(i);
      const int roll = level_.RandomRange(RandomUse::Ingredient, 0, 10 * level_.CountBoardIngredients(-1) + 10);
      if (roll == 0 && r + 1 < level_.settings().maxRows && !onlyNONEType && level_.settings().ingrTarget[i].count >= 1 &&
          onBoard < level_.settings().ingrTarget[i].count) {
        SetIngr(i);
        return;
      }
    }
  }
  StartFalling();
}

void Item::SetColor(int color) {
  COLOR = color;
  RefreshSprite();
}

void Item::SetIngr(int i) {
  // Ingredients use colour numbers from 1000 up, and RefreshSprite subtracts 1000 to get the index
  // back.
  COLOR = 1000 + i;
  // Both fields are set together because Update takes a difference between them as a request to
  // change kind.
  CurrentType = debugType = ItemsTypes::INGREDIENT;
  RefreshSprite();
  StartFalling();
}

void Item::RefreshSprite() {
  if (!image_) return;
  if (CurrentType == ItemsTypes::INGREDIENT) {
    const int i = COLOR - 1000;
    std::string sprite = IngredientSprite(i);
    if (i >= 0 && i < static_cast<int>(level_.settings().ingrTarget.size()) && !level_.settings().ingrTarget[i].sprite.empty())
      sprite = level_.settings().ingrTarget[i].sprite;
    image_->SetSprite(sprite);
    return;
  }
  const ItemsTypes shown = NextType != ItemsTypes::NONE && !appeared ? CurrentType : CurrentType;
  image_->SetSprite(PieceSprite(COLOR, shown, awaken && shown == ItemsTypes::NONE));
}

void Item::ChangeType() {
  if (NextType == ItemsTypes::NONE) return;
  StartRoutine(ChangeTypeCor());
}

// Starts the appear animation, waits until Update reports its end through appeared, and only then
// switches the kind. The waiting NextType is read after the wait, so the latest request counts.
kelvra::Routine Item::ChangeTypeCor() {
  PlayAppear();
  kelvra::SoundBase::Instance().PlaySound(kelvra::SoundBase::appear);
  // The colour number changes at once, while the kind follows after the animation.
  if (NextType == ItemsTypes::CHOCOBOMB) COLOR = 555;
  while (!appeared) co_await kelvra::NextFrame();
  // Another change routine may have finished during the wait and used up the request.
  if (NextType == ItemsTypes::NONE) co_return;
  CurrentType = debugType = NextType;
  NextType = ItemsTypes::NONE;
  RefreshSprite();
  // The setup calls come after CurrentType is set, since WrapStripes reads it for the direction.
  if (CurrentType == ItemsTypes::BOMB) BombSetup();
  if (IsStriped(CurrentType)) WrapStripes();
}

void Item::WrapStripes() {
  // Drops the earlier stripes so that a repeated change does not stack two effects.
  if (stripes_) stripes_->node().Destroy();
  kelvra::Node& n = node().AddChild("StripesWrapp");
  n.SetSize(node().size());
  stripes_ = &n.AddComponent<StripesWrappEffect>(CurrentType == ItemsTypes::HORIZONTAL_STRIPPED, PieceColor(COLOR));
}

void Item::BombSetup() {
  WakeDisplay();
  bombTimer = level_.settings().bombTimer;
  if (!timer_) timer_ = &WorldLabel(node(), "Timer", std::to_string(bombTimer), 28, {0, -0.12f}, {60, 36},
                                   kelvra::Color{255, 255, 255, 255});
}

void Item::PlayAppear() {
  WakeDisplay();
  // Must be false before ChangeTypeCor starts to wait, or it would switch the kind without the
  // animation.
  appeared = false;
  appearStart_ = kelvra::Time::Now();
}

// ---- chain display

void Item::AwakeItem() {
  // Update may have turned itself off, and without it the pulse would not run.
  WakeDisplay();
  awaken = true;
  RefreshSprite();
  if (CurrentType == ItemsTypes::BOMB && glow_) glow_->SetActive(true);
}

void Item::SleepItem() {
  WakeDisplay();
  awaken = false;
  RefreshSprite();
  lit_ = false;
  // Hides the glow even if SetLight had turned it on.
  if (glow_) glow_->SetActive(false);
}

// Needs no WakeDisplay, because the glow is a node of its own that Update does not animate.
void Item::SetLight(bool on) {
  lit_ = on;
  if (glow_) glow_->SetActive(on);
}

void Item::PlayTip() {
  WakeDisplay();
  // One second, in which Update swells the piece by up to 14 percent and then shrinks it by as
  // much.
  tipUntil_ = kelvra::Time::Now() + 1.0;
}

void Item::DrawInFront(int order) { node().SetSortingOrder(order); }

// ---- falling

void Item::StartFalling(bool animate) {
  if (destroying) return;
  // Only one fall may run, since two routines would both set the position.
  if (fallRoutine_ && IsRoutineRunning(fallRoutine_)) StopRoutine(fallRoutine_);
  fallRoutine_ = StartRoutine(FallingCor(animate));
}

kelvra::Routine Item::FallingCor(bool animate) {
  falling = true;
  const double t0 = kelvra::Time::Now();
  const Vec2 start = node().localPosition();
  // A piece within half a unit of its square does not travel and goes straight to the end of the
  // routine.
  if (square && Vec2::Distance(start, square->Position()) > 0.5f) {
    while (true) {
      // Placed every frame so the glide is smooth at any frame rate; the speed grows by 0.2 per
      // physics step (from 10 units per second).
      co_await kelvra::NextFrame();
      // The piece lost its square on the way, so it stops where it is.
      if (!square) break;
      // The position is worked out afresh from the start point, with the current speed applied to
      // the whole time so far. If five physics steps passed in 0.1 seconds, the speed is 11, and
      // on a way of 2.2 units the piece is at 0.5.
      const double elapsed = kelvra::Time::Now() - t0;
      const float speed = 10.0f + 0.2f * static_cast<float>(std::floor(elapsed / kelvra::Time::kFixedStepSec));
      const Vec2 dest = square->Position();
      // The lower bound avoids a division by zero if the square now lies at the start point.
      const float dist = std::max(0.001f, Vec2::Distance(start, dest));
      const float frac = static_cast<float>(elapsed * speed / dist);
      // The flag clears after 30 percent of the way, so code that checks it can go on before the
      // piece lands.
      if (frac > 0.3f) falling = false;
      if (frac >= 1.0f) {
        node().SetLocalPosition(dest);
        // Without animate the piece lands with neither squash nor sound.
        if (animate) {
          WakeDisplay();
          landStart_ = kelvra::Time::Now();
          kelvra::SoundBase::Instance().PlayLimitSound(kelvra::SoundBase::stop);
        }
        break;
      }
      node().SetLocalPosition(Vec2::Lerp(start, dest, frac));
    }
  }
  falling = false;
  justCreatedItem = false;
}

bool Item::GetNearEmptySquares() {
  if (!square || square->IsCage() || destroying) return false;
  bool moved = false;
  auto trySlide = [this, &moved](int dc) {
    if (square->row + 1 >= level_.settings().maxRows) return;
    if (dc < 0 && square->col == 0) return;
    Square* s = level_.GetSquare(square->col + dc, square->row + 1, true);
    if (!s || !s->CanFallInto() || s->item) return;
    square->item = nullptr;
    s->item = this;
    square = s;
    StartFalling();
    moved = true;
  };
  trySlide(+1);
  trySlide(-1);
  return moved;
}

// ---- destruction

void Item::DestroyItem(DestroyOptions options) {
  if (destroying) return;
  // Blocks repeated calls while the piece goes. The square is freed at once, but the square
  // pointer is kept because DestroyCor still needs it.
  destroying = true;
  Square* sq = square;
  if (sq && sq->item == this) sq->item = nullptr;
  if (!IsChocoBomb() && !IsIngredient()) {
    // A cage with strength left keeps the piece: the flag and the link are restored and nothing is
    // destroyed. Chocobombs and ingredients are not held back this way.
    if (sq && sq->IsCage() && sq->cageHP > 0) {
      destroying = false;
      sq->item = this;
      return;
    }
  }
  // Set before the start because DestroyCor clears it at its end; it is taken back if the routine
  // could not start.
  destroyRunning_ = true;
  if (!StartRoutine(DestroyCor(options))) destroyRunning_ = false;
}

kelvra::Routine Item::DestroyCor(DestroyOptions options) {
  WakeDisplay();
  awaken = false;
  if (glow_) glow_->SetActive(false);
  if (timer_) timer_->node().SetActive(false);
  if (stripes_) stripes_->node().SetActive(false);
  if (!IsChocoBomb() && !IsIngredient()) {
    destroyStart_ = kelvra::Time::Now();
    level_.PlayExplosion(node().localPosition(), COLOR);
    kelvra::SoundBase::Instance().PlaySoundsRandom(kelvra::SoundBase::pieceBreak);
  } else {
    destroyStart_ = kelvra::Time::Now();
  }
  if (level_.settings().limitType == LIMIT::TIME && has5sec) {
    has5sec = false;
    if (kelvra::Node* bonus = node().Find("5sec")) bonus->SetActive(false);
    if (level_.gameStatus() == GameState::Playing) level_.AddToLimit(5);
  }
  if (options.showScore) level_.PopupScore(level_.settings().scoreForItem, node().localPosition(), COLOR);
  level_.CheckCollectedTarget(node(), this, false);
  if (CurrentType == ItemsTypes::NONE) {
    while (!animationFinished) co_await kelvra::NextFrame();
  } else {
    animationFinished = true;
  }
  Square* sq = square;
  if (sq) sq->DestroyBlock();
  if (options.firesOwnLine && IsStriped(CurrentType) && !extraChecked) {
    extraChecked = true;
    level_.DestroyStrippedLine(*this, true, CurrentType == ItemsTypes::HORIZONTAL_STRIPPED);
  }
  if (NextType != ItemsTypes::NONE && sq && !sq->item) {
    Item* fresh = sq->GenItem(true);
    if (fresh) {
      fresh->NextType = NextType;
      fresh->SetColor(COLOR);
      fresh->ChangeType();
    }
  }
  square = nullptr;
  destroyRunning_ = false;
  node().Destroy();
}

void Item::DestroyHorizontal(bool boost) { level_.DestroyStrippedLine(*this, boost, true); }
void Item::DestroyVertical(bool boost) { level_.DestroyStrippedLine(*this, boost, false); }

kelvra::Routine Item::DirectLineCor(bool) {
  // Puts the destruction off by one physics step.
  co_await kelvra::NextFixedStep();
  DestroyItem({.showScore = true, .firesOwnLine = true});
  destroyPending_ = false;
}

void Item::Remove(bool smooth) {
  if (square && square->item == this) square->item = nullptr;
  destroying = true;
  animationFinished = true;
  if (stripes_) stripes_->node().SetActive(false);
  if (!smooth) {
    // The node goes at the end of the frame; its routines stop now, so that a destruction still
    // under way hits no square and scores nothing once the piece has been taken off the board.
    StopAllRoutines();
    destroyRunning_ = false;
    node().Destroy();
    return;
  }
  StartRoutine(FadeOutCor());
}

kelvra::Routine Item::FadeOutCor() {
  const double t0 = kelvra::Time::Now();
  while (kelvra::Time::Now() - t0 < 0.3) {
    // Runs from 0 to 1 in 0.3 seconds; halfway the alpha is 127.
    const float t = static_cast<float>((kelvra::Time::Now() - t0) / 0.3);
    if (image_) image_->SetColor(kelvra::Color{255, 255, 255, static_cast<unsigned char>(255 * (1 - t))});
    co_await kelvra::NextFrame();
  }
  node().Destroy();
}

// ---- per-frame display

void Item::Update() {
  const double now = kelvra::Time::Now();
  float scale = kBaseScale;
  // A negative start time means that the animation is not running; this holds for the destroy and
  // land times too.
  if (appearStart_ >= 0) {
    const float t = static_cast<float>((now - appearStart_) / kAppearSec);
    if (t >= 1) {
      appearStart_ = -1;
      appeared = true;
    } else {
      // Grows from half size, passes full size by about 5 percent near t = 0.72 and ends at
      // exactly 1.
      scale *= 0.5f + 0.5f * t + 0.25f * std::sin(t * 3.14159f);
    }
  }
  // The order of these branches is a ranking: destruction hides the chain pulse, which hides the
  // tip, which hides the landing squash.
  if (destroyStart_ >= 0) {
    const float t = static_cast<float>((now - destroyStart_) / kDestroySec);
    if (t >= 1) {
      // The start time is not reset, so the scale stays 0 until the node is destroyed.
      animEvents_->SetAnimationDestroyingFinished();
      scale = 0;
    } else {
      // Swells a little while it shrinks: at t = 0.5 the factor is 1.125 * 0.75, about 0.84. The
      // alpha falls to 30 percent.
      scale *= (1 + 0.25f * t) * (1 - t * t);
      if (image_) image_->SetColor(kelvra::Color{255, 255, 255, static_cast<unsigned char>(255 * (1 - t * 0.7f))});
    }
  } else if (awaken) {
    // Pulses between 1.04 and 1.12 of the resting size.
    scale *= 1.08f + 0.04f * std::sin(static_cast<float>(now) * 14);
  } else if (tipUntil_ > now) {
    const float t = static_cast<float>(1 - (tipUntil_ - now));
    scale *= 1 + 0.14f * std::sin(t * 3.14159f * 2);
  } else if (landStart_ >= 0) {
    const float t = static_cast<float>((now - landStart_) / 0.15);
    if (t >= 1)
      landStart_ = -1;
    else
      node().SetLocalScale(Vec2{scale * (1 + 0.08f * std::sin(t * 3.14159f)), scale * (1 - 0.1f * std::sin(t * 3.14159f))});
  }
  // The landing squash sets unequal width and height itself, so the even scale must not overwrite
  // it while it plays.
  if (landStart_ < 0 || destroyStart_ >= 0 || awaken) {
    if (node().localScale().x != scale) node().SetLocalScale(scale);
  }
  if (timer_ && CurrentType == ItemsTypes::BOMB) {
    // The text is replaced only when the number has changed.
    const std::string s = std::to_string(bombTimer);
    if (timer_->text() != s) timer_->SetText(s);
  }
  if (debugType != CurrentType && !destroying) {
    // A kind written to debugType from outside becomes a normal change. Setting debugType back
    // keeps the request from being repeated while ChangeTypeCor waits.
    NextType = debugType;
    ChangeType();
    debugType = CurrentType;
  }
  // Comes last, so that the resting scale has been written before Update stops.
  if (DisplayAtRest(now)) SetPassWanted(Pass::Update, false);
}

// Nothing left for Update to do until one of the display calls above wakes the piece: no
// animation runs, the scale is the resting one, no bomb counter to keep and no kind change due.
bool Item::DisplayAtRest(double now) const {
  // The exact comparison works because Update writes kBaseScale itself when no factor applies. A
  // bomb does not rest, since its counter can change without a wake call.
  return appearStart_ < 0 && destroyStart_ < 0 && !awaken && tipUntil_ <= now && landStart_ < 0 &&
         node().localScale() == kelvra::Vec2{kBaseScale, kBaseScale} && CurrentType != ItemsTypes::BOMB &&
         debugType == CurrentType;
}

}  // namespace KelvraMatch
