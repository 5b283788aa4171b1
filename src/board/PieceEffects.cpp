/*
 * Animates the board's visual effects: the glow and moving arrows on a striped piece, the burst of
 * a special piece, and the slide that brings the field in. The first two compute their look in
 * Update from the time since their start, while the slide is a clip run by the Animation
 * component. All three read the reduced-motion setting and then keep still or only fade. The end
 * of the slide also drives the game, as it moves the level from WaitForPopup to PrepareBoosts.
 */
#include "board/PieceEffects.h"

#include <cmath>

#include "board/Item.h"
#include "board/LevelManager.h"
#include "common/Theme.h"
#include "engine/core/Input.h"
#include "engine/core/Node.h"
#include "engine/core/Time.h"
#include "engine/ui/Animation.h"
#include "engine/ui/Image.h"

namespace KelvraMatch {

using kelvra::Vec2;

// ---- StripesWrappEffect

float StripesWrappEffect::Shift(double sinceStart) const {
  if (sinceStart <= 0) return 0;
  // A triangle wave: after half a leg the phase is 0.5 and the arrows are at half the offset;
  // after one and a half legs it is 1.5, and 2 - 1.5 puts them at half again on the way back.
  const double phase = std::fmod(sinceStart, 2 * kLegSec) / kLegSec;   // 0..2: out, then back
  return offset * static_cast<float>(phase <= 1 ? phase : 2 - phase);
}

void StripesWrappEffect::OnCreate() {
  // Read once, at creation. With reduced motion the arrows are placed at half their travel below,
  // and Update then only keeps the drawing order in step.
  still_ = Theme::ReduceMotion();
  start_ = lastActive_ = kelvra::Time::Now();
  if (!itemSprite) itemSprite = node().parent();
  kelvra::Node& self = node();
  // A node without a size takes the piece's, or that of one 1.6-unit square when there is no
  // piece.
  if (self.size() == Vec2{}) self.SetSize(itemSprite ? itemSprite->size() : Vec2{1.6f, 1.6f});
  const Vec2 size = self.size();

  // The glow first, so the arrows draw over it.
  kelvra::Node& glow = self.AddChild("BombSelection");
  glow.SetSize(size * 2);
  glow.AddComponent<kelvra::Image>("fx/bombselection").SetColor(color_.WithAlpha(200));
  bombSelection1 = &glow;

  auto arrow = [&](const char* name, const char* sprite) -> kelvra::Node& {
    kelvra::Node& n = self.AddChild(name);
    n.SetSize(Vec2{0.58f, 0.58f});
    n.AddComponent<kelvra::Image>(sprite);
    return n;
  };
  // The board's y grows upwards: "top" is +y; a horizontal piece's arrows sit at its row's ends.
  topArrow = &arrow("TopArrow", horizontal_ ? "fx/arrow/right" : "fx/arrow/up");
  bottomArrow = &arrow("BottomArrow", horizontal_ ? "fx/arrow/left" : "fx/arrow/down");
  Place(still_ ? offset * 0.5f : 0);
  SyncOrder();   // before the first frame draws it
}

void StripesWrappEffect::SyncOrder() {
  // One order below the piece, whatever draws the piece in front (the tutorial, a bomb's flight).
  const std::optional<int> order = itemSprite ? std::optional<int>(itemSprite->EffectiveSortingOrder()) : std::nullopt;
  // Runs every frame, so the order is set only when the piece's own has changed.
  if (order == pieceOrder_) return;
  pieceOrder_ = order;
  node().SetSortingOrder(order ? std::optional<int>(*order - 1) : std::nullopt);
}

// Puts the two arrows at equal distances on either side of the centre, along the row or the
// column.
void StripesWrappEffect::Place(float shift) {
  const float d = kArrowRest + shift;
  const Vec2 axis = horizontal_ ? Vec2{1, 0} : Vec2{0, 1};
  if (topArrow) topArrow->SetLocalPosition(axis * d);
  if (bottomArrow) bottomArrow->SetLocalPosition(axis * -d);
}

void StripesWrappEffect::Update() {
  SyncOrder();
  if (still_) return;
  const double now = kelvra::Time::Now();
  if (kelvra::Input::AnyEventThisFrame() || kelvra::Input::PointerHeld()) {
    // The clock restarts only from rest; doing so on every touch would make arrows in mid-travel
    // jump back.
    if (resting_) start_ = now;   // out again from the rest position
    resting_ = false;
    lastActive_ = now;
  }
  // Dozing: the round trip under way when nothing has been touched for kDozeAfterSec is the last.
  const double trip = 2 * kLegSec;
  // Rounds up to a whole number of trips, because the shift is 0 there and the arrows stop without
  // a jump. Say a trip takes 2 s, the start is 0, the last touch 3 and the doze delay 4: 7 / 2
  // rounds up to 4 trips, so they rest at 8.
  const double restAt = start_ + std::ceil((lastActive_ + kDozeAfterSec - start_) / trip) * trip;
  if (now >= restAt) {
    if (!resting_) Place(0);
    resting_ = true;
    return;
  }
  Place(Shift(now - start_));
}

// ---- BombExplosion

void BombExplosion::OnCreate() {
  image_ = node().GetComponent<kelvra::Image>();
  if (!image_) image_ = &node().AddComponent<kelvra::Image>("fx/blast");
  if (node().size() == Vec2{}) node().SetSize({0.3f, 0.3f});
}

// Restarts the effect from the beginning even if it is still running, so a pooled node can be used
// again at any time.
void BombExplosion::Play(Vec2 pos, kelvra::Color color) {
  still_ = Theme::ReduceMotion();
  color_ = color;
  start_ = kelvra::Time::Now();
  playing_ = true;
  node().SetLocalPosition(pos);
  node().SetLocalScale(still_ ? kStillScale : 1.0f);
  if (image_) image_->SetColor(color);
  node().SetActive(true);
  // Update switches its own pass off when it finds nothing playing, so each start has to ask for
  // it again.
  SetPassWanted(Pass::Update, true);
}

void BombExplosion::Update() {
  if (!playing_) {
    SetPassWanted(Pass::Update, false);
    return;
  }
  const float t = static_cast<float>((kelvra::Time::Now() - start_) / kSec);
  if (t >= 1) {
    playing_ = false;
    node().SetActive(false);
    return;
  }
  if (!still_) node().SetLocalScale(1 + (kGrowth - 1) * t);
  // Fades in a straight line from 255 to 0, passing 128 halfway. Under reduced motion this fade is
  // the only change, since the scale stays fixed.
  if (image_) image_->SetColor(color_.WithAlpha(static_cast<unsigned char>(std::lround(255 * (1 - t)))));
}

// ---- ItemAnimEvents

void ItemAnimEvents::SetAnimationDestroyingFinished() {
  if (item) item->animationFinished = true;
}

// ---- GameFieldAnim

void GameFieldAnim::OnCreate() {
  anim_ = node().GetComponent<kelvra::Animation>();
  if (!anim_) anim_ = &node().AddComponent<kelvra::Animation>();
  // Only the end of "appear" counts; other clips on the same Animation must not advance the level.
  anim_->onFinished.ConnectForever([this](const std::string& clip) {
    if (clip == "appear") EndAnimGamField();
  });
}

void GameFieldAnim::Play(Vec2 target) {
  using kelvra::AnimProperty;
  using kelvra::Ease;
  const bool still = Theme::ReduceMotion();
  kelvra::AnimClip clip;
  kelvra::AnimTrack x{AnimProperty::PositionX, {}};
  if (still) {
    // Holds the position for a full second rather than skipping the clip, because its end is what
    // moves the level on.
    x.keys = {{0, target.x}, {1.0f, target.x}};
  } else {
    // Enters from 15 units to the right, overshoots by 0.2 and settles: for a target x of -6.4 the
    // keys are 8.6, -6.6 and -6.4. The last key holds the field there until the clip ends at 1 s.
    x.keys = {{0, target.x + 15}, {0.7f, target.x - 0.2f, Ease::OutQuad}, {0.8f, target.x}, {1.0f, target.x}};
  }
  clip.tracks = {x, kelvra::AnimTrack{AnimProperty::PositionY, {{0, target.y}, {1.0f, target.y}}}};
  // The clip is built anew for each call, since its keys depend on the target position.
  anim_->AddClip("appear", std::move(clip));
  anim_->Play("appear");
}

void GameFieldAnim::Stop() {
  if (anim_) anim_->Stop();
}

bool GameFieldAnim::playing() const { return anim_ && anim_->IsPlaying("appear"); }

void GameFieldAnim::EndAnimGamField() {
  // The level may have left WaitForPopup while the field was sliding, for instance to the map, and
  // must not be pulled into PrepareBoosts then.
  if (level_.gameStatus() == GameState::WaitForPopup) level_.SetGameStatus(GameState::PrepareBoosts);
}

}  // namespace KelvraMatch
