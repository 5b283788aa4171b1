#include "board/BoardEffects.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "board/BoardSprites.h"
#include "board/Item.h"
#include "board/LevelManager.h"
#include "board/Square.h"
#include "engine/core/Node.h"
#include "engine/core/Random.h"
#include "common/Theme.h"
#include "engine/core/Engine.h"
#include "engine/core/Time.h"
#include "engine/gfx/Renderer.h"
#include "engine/ui/Image.h"
#include "engine/ui/ParticleBurst.h"
#include "engine/ui/Text.h"

namespace KelvraMatch {

using kelvra::Vec2;

namespace {

// Effects draw from their own random source, so what they look like never changes the pieces a
// seeded game deals (one per thread: a board replayed on a worker draws from its own).
float FxRandom(float lo, float hi) {
  thread_local std::minstd_rand engine(12345);
  return std::uniform_real_distribution<float>(lo, hi)(engine);
}

kelvra::Color Brighter(kelvra::Color c, float t) {
  auto m = [t](unsigned char x) { return static_cast<unsigned char>(std::lround(x + (255 - x) * t)); };
  return {m(c.r), m(c.g), m(c.b), c.a};
}

}  // namespace

// ---- ExplosionEffect

void ExplosionEffect::OnCreate() {
  image_ = node().GetComponent<kelvra::Image>();
  if (!image_) image_ = &node().AddComponent<kelvra::Image>("fx/ring");
}

void ExplosionEffect::Play(Vec2 pos, kelvra::Color color, float angleDeg, int colorIndex) {
  still_ = Theme::ReduceMotion();
  node().SetLocalPosition(pos);
  node().SetRotation(angleDeg);
  node().SetLocalScale(still_ ? 1.0f : 0.5f);
  node().SetActive(true);
  if (image_) image_->SetColor(Brighter(color, 0.25f));
  start_ = kelvra::Time::Now();
  if (BoardJuice* juice = BoardJuice::TryInstance(); juice && !still_ && colorIndex >= 0 && colorIndex < 6)
    juice->Shards(pos, colorIndex);
}

void ExplosionEffect::Update() {
  const float t = static_cast<float>((kelvra::Time::Now() - start_) / 0.45);
  if (t >= 1) {
    node().SetActive(false);
    return;
  }
  // A pop: fast out, then it slows while it fades.
  if (!still_) node().SetLocalScale(0.5f + 0.95f * std::sqrt(t));
  if (image_) {
    auto c = image_->color();
    c.a = static_cast<unsigned char>(255 * (1 - t) * (1 - t));
    image_->SetColor(c);
  }
}

// ---- BoardJuice

void BoardJuice::OnCreate() {
  EnsureBoardSprites();
  kelvra::Node* effects = level_.LevelRoot() ? level_.LevelRoot()->Find("Effects") : nullptr;
  if (effects) {
    for (int c = 0; c < 6; ++c) {
      kelvra::Node& n = effects->AddChild("Shards" + std::to_string(c));
      auto& burst = n.AddComponent<kelvra::ParticleBurst>();
      burst.sprite = PieceSprite(c, ItemsTypes::NONE);
      // Board units (a square is about 1.6 wide; y grows upwards).
      burst.count = 6;
      burst.sizePx = 0.75f;
      burst.speedMinPx = 2.5f;
      burst.speedMaxPx = 6.5f;
      burst.gravityPx = -12.0f;
      burst.lifetimeSec = 0.55f;
      burst.maxParticles = 60;
      shards_[c] = &burst;
    }
  }
  if (kelvra::Node* scene = node().parent()) {
    overlay_ = &scene->AddChild("Juice");
    overlay_->SetSortingOrder(25);
    kelvra::Node& combo = overlay_->AddChild("Combo");
    combo.SetLocalPosition({360, 286});
    combo.SetSize({440, 70});
    kelvra::TextStyle ts;
    ts.sizePx = 50;
    ts.bold = true;
    ts.color = Theme::kAccent;
    comboText_ = &combo.AddComponent<kelvra::Text>("", ts);
    comboText_->outlineColor = kelvra::Color{70, 24, 60, 255};
    comboText_->outlinePx = 3;
    combo.SetActive(false);
  }
}

void BoardJuice::Start() {
  // The HUD's score rolls up (the HUD is built before the level's controller).
  if (kelvra::Node* scene = node().parent())
    if (kelvra::Node* score = scene->Find("**/TopPanel/Score"); score && !score->GetComponent<RollingNumber>())
      score->AddComponent<RollingNumber>();
}

void BoardJuice::Shards(Vec2 boardPos, int colorIndex) {
  if (colorIndex < 0 || colorIndex >= 6 || !shards_[colorIndex] || Theme::ReduceMotion()) return;
  shards_[colorIndex]->Emit(boardPos, -1);
}

void BoardJuice::Shake(float amplitudePx, double seconds) {
  if (Theme::ReduceMotion()) return;
  // A stronger shake takes over; a weaker one during a shake is dropped.
  const double now = kelvra::Time::Now();
  const bool running = shakeSec_ > 0 && now - shakeStart_ < shakeSec_;
  if (running && amplitudePx < shakePx_) return;
  shakePx_ = amplitudePx;
  shakeSec_ = seconds;
  shakeStart_ = now;
}

void BoardJuice::LineFired() {
  Wave();
  Shake(9, 0.3);
}

void BoardJuice::Wave() {
  ++waves_;
  if (waves_ < 2 || !comboText_) return;
  comboText_->SetText("Combo x" + std::to_string(waves_));
  comboText_->node().SetActive(true);
  comboText_->node().SetLocalScale(Theme::ReduceMotion() ? 1.0f : 1.5f);
  comboShown_ = kelvra::Time::Now();
}

void BoardJuice::ChainSweep() {
  if (!overlay_) return;
  std::vector<Vec2> path;
  int color = -1;
  for (Item* it : level_.destroyAnyway) {   // live pieces only: dead ones are taken out
    path.push_back(it->node().WorldPosition());
    if (color < 0) color = it->COLOR;
  }
  if (path.size() < 2) return;
  kelvra::Node& n = overlay_->AddChild("ChainSweep");
  n.AddComponent<ChainSweepLine>(std::move(path), PieceColor(color >= 0 && color < 6 ? color : 0),
                                 Theme::ReduceMotion());
}

void BoardJuice::Update() {
  const double now = kelvra::Time::Now();
  // The shake moves the board's root by an offset that fades; moves made by others stay.
  if (kelvra::Node* root = level_.LevelRoot(); root && (shakeSec_ > 0 || offset_.x != 0 || offset_.y != 0)) {
    const float t = shakeSec_ > 0 ? static_cast<float>((now - shakeStart_) / shakeSec_) : 1;
    Vec2 next{};
    if (t < 1) {
      const float a = shakePx_ * (1 - t) * (1 - t);
      next = {FxRandom(-a, a), FxRandom(-a, a)};
    } else {
      shakeSec_ = 0;
    }
    root->SetLocalPosition(root->localPosition() - offset_ + next);
    offset_ = next;
  }
  // Waves of clearing within one move: the chain, each further round and each fired line.
  const bool cycle = level_.CycleRunning();
  if (cycle && !cycle_) waves_ = 0;
  const bool resolving = cycle && level_.chainLength() == 0 && level_.CurrentChainCount() > 0;
  if (resolving && !resolving_) {
    Wave();
    if (level_.CurrentChainCount() >= kLongChain) {
      ChainSweep();
      Shake(7, 0.28);
    }
  }
  resolving_ = resolving;
  cycle_ = cycle;
  if (comboText_ && comboText_->node().activeSelf()) {
    const double age = now - comboShown_;
    kelvra::Node& n = comboText_->node();
    if (!cycle && age > 1.2) {
      n.SetActive(false);
    } else if (n.localScale().x > 1.0f) {
      const float k = kelvra::Clamp01(static_cast<float>(age / 0.22));
      n.SetLocalScale(1.5f - 0.5f * k);
    }
  }
}

// ---- ChainSweepLine

ChainSweepLine::ChainSweepLine(std::vector<Vec2> path, kelvra::Color color, bool still)
    : path_(std::move(path)), color_(Brighter(color, 0.5f)), still_(still) {
  float total = 0;
  lengths_.push_back(0);
  for (std::size_t i = 1; i < path_.size(); ++i) {
    total += Vec2::Distance(path_[i - 1], path_[i]);
    lengths_.push_back(total);
  }
}

void ChainSweepLine::OnCreate() { start_ = kelvra::Time::Now(); }

void ChainSweepLine::Update() {
  if (kelvra::Time::Now() - start_ >= kSec) {
    node().Destroy();
    return;
  }
  kelvra::Engine::RequestRedraw();
}

void ChainSweepLine::Draw(kelvra::Renderer& renderer, const kelvra::DrawContext&) {
  if (path_.size() < 2) return;
  const float t = kelvra::Clamp01(static_cast<float>((kelvra::Time::Now() - start_) / kSec));
  const float total = lengths_.back();
  // The lit stretch of the path: all of it when still, else a head with a trail behind it.
  float from = 0, to = total, fade = 1 - t;
  if (!still_) {
    const float head = total * kelvra::Clamp01(t / 0.7f) * 1.3f;
    to = std::min(total, head);
    from = std::max(0.0f, head - total * 0.45f);
    fade = t < 0.7f ? 1.0f : 1 - (t - 0.7f) / 0.3f;
  }
  auto at = [this](float d) {
    for (std::size_t i = 1; i < path_.size(); ++i)
      if (d <= lengths_[i]) {
        const float seg = lengths_[i] - lengths_[i - 1];
        return Vec2::Lerp(path_[i - 1], path_[i], seg > 0 ? (d - lengths_[i - 1]) / seg : 0);
      }
    return path_.back();
  };
  if (to <= from) return;
  std::vector<Vec2> pts{at(from)};
  for (std::size_t i = 1; i + 1 < path_.size(); ++i)
    if (lengths_[i] > from && lengths_[i] < to) pts.push_back(path_[i]);
  pts.push_back(at(to));
  auto alpha = [fade](float a) { return static_cast<unsigned char>(std::lround(a * kelvra::Clamp01(fade))); };
  for (std::size_t i = 1; i < pts.size(); ++i) renderer.DrawLine(pts[i - 1], pts[i], 34, color_.WithAlpha(alpha(70)));
  for (std::size_t i = 1; i < pts.size(); ++i) renderer.DrawLine(pts[i - 1], pts[i], 12, kelvra::Color{255, 255, 255, alpha(235)});
}

// ---- LineSweep

void LineSweep::OnCreate() {
  still_ = Theme::ReduceMotion();
  start_ = kelvra::Time::Now();
  size_ = node().size();
  glow_ = &node().AddComponent<kelvra::Image>("fx/dot");
  glow_->SetColor(kelvra::Color{255, 236, 170, 150});
  kelvra::Node& core = node().AddChild("Core");
  core_ = &core.AddComponent<kelvra::Image>();
  core_->SetColor(kelvra::Color{255, 255, 255, 255});
  if (BoardJuice* juice = BoardJuice::TryInstance()) juice->LineFired();
  Update();
}

void LineSweep::Update() {
  const double age = kelvra::Time::Now() - start_;
  constexpr double kLife = 0.55;
  if (age >= kLife) {
    node().Destroy();
    return;
  }
  // Shoots out to the board's edges in the first 0.12 s, then thins and fades.
  const float grow = still_ ? 1.0f : kelvra::Clamp01(static_cast<float>(age / 0.12));
  const float fade = age < 0.15 ? 1.0f : 1 - static_cast<float>((age - 0.15) / (kLife - 0.15));
  const float along = (horizontal_ ? size_.x : size_.y) * (0.1f + 0.9f * grow);
  const float across = (horizontal_ ? size_.y : size_.x) * (1.6f - 0.6f * fade);
  node().SetSize(horizontal_ ? Vec2{along, across * 2.2f} : Vec2{across * 2.2f, along});
  core_->node().SetSize(horizontal_ ? Vec2{along, across * 0.45f} : Vec2{across * 0.45f, along});
  glow_->SetColor(kelvra::Color{255, 236, 170, static_cast<unsigned char>(150 * fade)});
  core_->SetColor(kelvra::Color{255, 255, 255, static_cast<unsigned char>(255 * fade)});
}

// ---- RollingNumber

void RollingNumber::OnCreate() {
  text_ = node().GetComponent<kelvra::Text>();
  if (text_) {
    shown_ = target_ = std::atoi(text_->text().c_str());
    written_ = text_->text();
  }
}

void RollingNumber::Show(int value) {
  shown_ = value;
  written_ = std::to_string(value);
  if (text_) text_->SetText(written_);
}

void RollingNumber::Update() {
  // A new text from the label's owner is the new value (runs after the owner in each frame).
  if (text_ && text_->text() != written_) {
    const std::string& t = text_->text();
    char* end = nullptr;
    const long v = std::strtol(t.c_str(), &end, 10);
    if (t.empty() || *end != '\0') {  // not a number: left as it is
      written_ = t;
      return;
    }
    target_ = static_cast<int>(v);
    text_->SetText(std::to_string(shown_));
    written_ = text_->text();
  }
  if (target_ == shown_) return;
  if (target_ < shown_ || Theme::ReduceMotion()) {
    carry_ = 0;
    Show(target_);
    return;
  }
  // About a third of a second for any jump, and at least 60 a second.
  const float rate = std::max(60.0f, (target_ - shown_) * 6.0f);
  carry_ += rate * kelvra::Time::UnscaledDelta();
  const int step = static_cast<int>(carry_);
  if (step <= 0) {
    kelvra::Engine::RequestRedraw();  // keeps the frames coming until the number gets there
    return;
  }
  carry_ -= static_cast<float>(step);
  Show(std::min(target_, shown_ + step));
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

std::size_t ChainLine::ContentKey() const {
  std::size_t k = 1;
  for (Item* it : level_.chain()) {   // the chain holds live pieces only
    const Vec2 p = it->node().WorldPosition();
    k = k * 1000003u + static_cast<std::size_t>(std::lround(p.x * 4)) * 7919u + static_cast<std::size_t>(std::lround(p.y * 4));
  }
  return k | 1;
}

// ---- ScorePopup

void ScorePopup::OnCreate() {
  start_ = kelvra::Time::Now();
  origin_ = node().localPosition();
  still_ = Theme::ReduceMotion();
}

void ScorePopup::Update() {
  const double age = kelvra::Time::Now() - start_;
  if (age >= 1.4) {
    node().Destroy();
    return;
  }
  if (!still_) node().SetLocalPosition(origin_ + Vec2{0, static_cast<float>(-60 * age)});
  if (auto* text = node().GetComponent<kelvra::Text>()) {
    auto c = text->color();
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

FlyToIcon::FlyToIcon(Vec2 from, Vec2 to, float speed, std::function<void()> arrived)
    : from_(from), to_(to), speed_(speed), arrived_(std::move(arrived)) {}

void FlyToIcon::OnCreate() {
  start_ = kelvra::Time::Now();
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
