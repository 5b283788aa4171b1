/*
 * Animates the board's passing visuals: explosion rings, flowers, the line through the chain,
 * score popups, debris, icons flying to a goal and timed banners. The timed ones note a start or
 * end time and compare it with the clock, so their length does not depend on the frame rate.
 * Rings, flowers and banners end by deactivating their node and can be started again, while
 * popups, debris and goal icons destroy theirs. The flower also acts on the board: it reports
 * take-off and landing to the level and makes the piece it reaches striped.
 */
#include "board/BoardEffects.h"

#include <cmath>

#include "board/BoardSprites.h"
#include "board/Item.h"
#include "board/LevelManager.h"
#include "board/Square.h"
#include "engine/core/Node.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/gfx/Renderer.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"

namespace KelvraMatch {

using kelvra::Vec2;

// ---- ExplosionEffect

void ExplosionEffect::OnCreate() {
  image_ = node().GetComponent<kelvra::Image>();
  if (!image_) image_ = &node().AddComponent<kelvra::Image>("fx/ring");
}

// Puts back what Update changes, because an earlier run leaves the node large, faded and inactive.
void ExplosionEffect::Play(Vec2 pos, kelvra::Color color, float angleDeg) {
  node().SetLocalPosition(pos);
  node().SetRotation(angleDeg);
  node().SetLocalScale(0.4f);
  node().SetActive(true);
  if (image_) image_->SetColor(color);
  start_ = kelvra::Time::Now();
}

void ExplosionEffect::Update() {
  const float t = static_cast<float>((kelvra::Time::Now() - start_) / 0.45);
  if (t >= 1) {
    node().SetActive(false);
    return;
  }
  // At 0.225 s t is 0.5, which gives a scale of 0.85 and an alpha of 127. The return above keeps t
  // below 1, so the alpha cannot turn negative before the cast.
  node().SetLocalScale(0.4f + 0.9f * t);
  if (image_) {
    auto c = image_->color();
    c.a = static_cast<unsigned char>(255 * (1 - t));
    image_->SetColor(c);
  }
}

// ---- Flower

void Flower::OnCreate() {
  if (!node().GetComponent<kelvra::Image>()) node().AddComponent<kelvra::Image>("fx/flower");
}

void Flower::Update() {
  if (flying_) node().SetRotation(node().rotation() + 360 * kelvra::Time::Delta());
}

// Call this only while Flying() is false: a second launch in mid-flight would be counted twice by
// the level but landed once.
void Flower::Launch(Vec2 from, bool directly) {
  node().SetActive(true);
  flying_ = true;
  level_.FlowerLaunched();
  target_ = {};
  StartRoutine(FlyCor(from, directly));
}

// Ends a flight once, however it ends (landed, no target left, the level torn down).
void Flower::Land() {
  if (!flying_) return;
  flying_ = false;
  target_ = {};
  level_.FlowerLanded();
}

// Covers a flower switched off in mid-flight, before its routine reaches Land itself.
void Flower::OnDisable() { Land(); }

// NextType is written at picking time, long before ChangeType is called on arrival, so a target
// given up on the way has to be cleared again.
Item* Flower::PickTarget() {
  auto items = level_.GetRandomItems(1);
  if (items.empty()) return nullptr;
  Item* t = items[0];
  t->NextType = level_.RandomRange(RandomUse::Flower, 0, 2) == 0 ? ItemsTypes::VERTICAL_STRIPPED
                                                                 : ItemsTypes::HORIZONTAL_STRIPPED;
  return t;
}

kelvra::Routine Flower::FlyCor(Vec2 from, bool directly) {
  co_await kelvra::NextFixedStep();
  node().SetLocalPosition(from);
  node().SetLocalScale(directly ? 1.1f : 0.9f);
  // The flower sets off once the move that sent it is resolved; input waits until it lands.
  while (level_.MoveResolving()) co_await kelvra::NextFrame();
  target_ = PickTarget();
  const float speed = directly ? 50.0f : 5.0f;
  // Each pass flies one leg from the flower's current place to one target. When no piece can be
  // picked the loop ends and the flower lands without changing anything.
  while (target_) {
    Vec2 start = node().localPosition();
    const double t0 = kelvra::Time::Now();
    bool retarget = false;
    while (true) {
      co_await kelvra::NextFixedStep();
      // The piece may go away or change state during the wait, so it is tested before use. One
      // that is not being destroyed gets NextType back to NONE, or it would keep a change that no
      // flower brings.
      if (!target_ || target_->destroying || target_->awaken) {
        if (target_ && !target_->destroying) target_->NextType = ItemsTypes::NONE;
        retarget = true;
        break;
      }
      // Worked out anew on each step, so the flight follows a piece that is moving.
      const Vec2 dest = level_.GameField()->localPosition() + target_->node().localPosition() -
                        node().parent()->localPosition();
      const float dist = std::max(0.01f, Vec2::Distance(start, dest));
      // A distance of 10 takes 2 s at speed 5 and 0.2 s at 50. The 0.01 floor on dist avoids a
      // division by zero when the flower starts on its target.
      const float frac = static_cast<float>((kelvra::Time::Now() - t0) * speed / dist);
      if (frac >= 1) {
        node().SetLocalPosition(dest);
        break;
      }
      node().SetLocalPosition(Vec2::Lerp(start, dest, frac));
    }
    if (retarget) {
      target_ = PickTarget();
      continue;
    }
    target_->ChangeType();
    // The flight ends with the piece's new kind in place, so no chain is drawn while it changes.
    while (target_ && !target_->destroying && target_->NextType != ItemsTypes::NONE) co_await kelvra::NextFrame();
    break;
  }
  // Land clears flying_ first, so the Land in OnDisable finds nothing left to report.
  Land();
  node().SetActive(false);
}

// ---- ChainLine

void ChainLine::Draw(kelvra::Renderer& renderer, const kelvra::DrawContext&) {
  const auto& chain = level_.chain();
  if (chain.size() < 1) return;
  const int color = chain.front()->COLOR;
  kelvra::Color c = PieceColor(color >= 0 && color < 6 ? color : 0);
  const kelvra::Color outline{255, 255, 255, 235};
  std::vector<Vec2> pts;
  for (Item* it : chain) pts.push_back(it->node().WorldPosition());   // the chain holds live pieces only
  const float scale = std::abs(level_.LevelRoot()->WorldScale().x);
  const float w = std::max(6.0f, scale * 0.32f);
  // All outlines are drawn before the coloured strokes, or a later outline would cut across the
  // colour of the segment before it. At a scale of 100 the stroke is 32 wide and the outline 38. A
  // chain of one piece gets no line, just its square mark.
  for (std::size_t i = 1; i < pts.size(); ++i) renderer.DrawLine(pts[i - 1], pts[i], w + 6, outline);
  for (std::size_t i = 1; i < pts.size(); ++i) renderer.DrawLine(pts[i - 1], pts[i], w, c);
  for (Vec2 p : pts) {
    const float d = w * 1.5f;
    renderer.FillRect(kelvra::Rect::FromCenter(p, {d * 0.6f, d * 0.6f}), outline);
  }
}

// ---- ScorePopup

void ScorePopup::OnCreate() {
  start_ = kelvra::Time::Now();
  origin_ = node().localPosition();
}

void ScorePopup::Update() {
  const double age = kelvra::Time::Now() - start_;
  if (age >= 1.4) {
    node().Destroy();
    return;
  }
  node().SetLocalPosition(origin_ + Vec2{0, static_cast<float>(-60 * age)});
  if (auto* text = node().GetComponent<kelvra::Text>()) {
    auto c = text->color();
    // Alpha stays full until 0.9 s and then fades over the last 0.5 s; at 1.15 s the factor is
    // 0.5.
    c.a = static_cast<unsigned char>(255 * kelvra::Clamp01(static_cast<float>((1.4 - age) / 0.5)));
    text->SetColor(c);
  }
}

// ---- Debris

void Debris::OnCreate() {
  start_ = kelvra::Time::Now();
  spin_ = kelvra::Random::Range(-360.0f, 360.0f);
}

void Debris::FixedUpdate() {
  if (burst_) return;
  const float dt = static_cast<float>(kelvra::Time::kFixedStepSec);
  velocity_.y -= 30.0f * dt;
  node().SetLocalPosition(node().localPosition() + velocity_ * dt);
  node().SetRotation(node().rotation() + spin_ * dt);
}

void Debris::Update() {
  const double age = kelvra::Time::Now() - start_;
  // A burst stays in place and swells to 2.2 times normal scale within 1 s; other debris falls and
  // spins for 1.5 s.
  const double life = burst_ ? 1.0 : 1.5;
  if (age >= life) {
    node().Destroy();
    return;
  }
  if (burst_) node().SetLocalScale(static_cast<float>(1.0 + age * 1.2));
  if (auto* img = node().GetComponent<kelvra::Image>()) {
    auto c = img->color();
    c.a = static_cast<unsigned char>(255 * kelvra::Clamp01(static_cast<float>((life - age) / life)));
    img->SetColor(c);
  }
}

// ---- FlyToIcon

FlyToIcon::FlyToIcon(Vec2 from, Vec2 to, std::function<void()> arrived)
    : from_(from), to_(to), arrived_(std::move(arrived)) {}

void FlyToIcon::OnCreate() {
  start_ = kelvra::Time::Now();
  speed_ = kelvra::Random::Range(0.4f, 0.6f);
  // Waypoint at a fifth of the way, raised by a random amount (interface y grows downwards).
  const float raise = kelvra::Random::Range(-2.0f, 0.5f) * 60.0f;
  mid_ = Vec2::Lerp(from_, to_, 0.2f) + Vec2{0, -raise};
  node().SetLocalPosition(from_);
}

void FlyToIcon::Update() {
  if (done_) return;
  // The flight lasts 0.5 / speed_ seconds: 1.25 s at 0.4, about 0.83 s at 0.6.
  const float t = kelvra::Clamp01(static_cast<float>((kelvra::Time::Now() - start_) * speed_ / 0.5));
  const float u = 1 - t;
  // Quadratic Bezier curve: at t = 0.5 the weights are 0.25, 0.5 and 0.25, so mid_ bends the path
  // without lying on it.
  node().SetLocalPosition(from_ * (u * u) + mid_ * (2 * u * t) + to_ * (t * t));
  node().SetRotation(node().rotation() + 1000 * kelvra::Time::Delta());
  if (t >= 1) {
    done_ = true;
    // The callback is moved to a local so that it can run after Destroy without touching this
    // object. done_ keeps it from running twice.
    auto cb = std::move(arrived_);
    node().Destroy();
    if (cb) cb();
  }
}

// ---- TimedHide

void TimedHide::ShowFor(double seconds) {
  node().SetActive(true);
  until_ = kelvra::Time::Now() + seconds;
}

void TimedHide::Update() {
  // A negative until_ means no deadline, so a node activated without ShowFor stays visible.
  if (until_ >= 0 && kelvra::Time::Now() >= until_) {
    until_ = -1;
    node().SetActive(false);
  }
}

}  // namespace KelvraMatch
