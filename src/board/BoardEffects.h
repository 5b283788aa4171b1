#pragma once
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/Handle.h"
#include "engine/core/Math.h"
#include "engine/core/Singleton.h"
#include "engine/gfx/Graphic.h"

namespace kelvra { class Image; class Node; class ParticleBurst; class Text; }

namespace KelvraMatch {

class Item;
class LevelManager;

// A pooled burst where a piece was destroyed: a ring that pops out and fades, and shards in the
// piece's own colour and shape (colorIndex 0..5; other values: a plain ring). With reduce motion
// the ring lights and fades where it is, without shards.
class ExplosionEffect : public kelvra::Behaviour {
 public:
  void Play(kelvra::Vec2 pos, kelvra::Color color, float angleDeg, int colorIndex = -1);
 protected:
  void OnCreate() override;
  void Update() override;
 private:
  kelvra::Image* image_ = nullptr;
  double start_ = 0;
  bool still_ = false;
};

// The feel of a level, beside the rules: shards for destroyed pieces, a short shake of the board
// and a bright sweep along long chains and fired lines, and the combo counter ("Combo x3") for
// cascades within one move. Lives on the level's controller node; published while it lives.
// Reduce motion keeps the sweep as a still highlight and the counter, and drops shake and shards.
class BoardJuice : public kelvra::Behaviour, public kelvra::Singleton<BoardJuice> {
 public:
  explicit BoardJuice(LevelManager& level) : level_(level) {}

  static constexpr int kLongChain = 6;   // pieces from which a chain shakes the board

  void Shards(kelvra::Vec2 boardPos, int colorIndex);   // boardPos: in the effects layer
  void Shake(float amplitudePx, double seconds);
  void LineFired();                                     // a striped piece's line went off
  int combo() const { return waves_; }                  // clearing waves in the running move
  kelvra::Vec2 shakeOffset() const { return offset_; }

 protected:
  void OnCreate() override;
  void Start() override;
  void Update() override;

 private:
  void Wave();
  void ChainSweep();
  LevelManager& level_;
  std::array<kelvra::ParticleBurst*, 6> shards_{};
  kelvra::Node* overlay_ = nullptr;   // interface layer for sweeps and the counter
  kelvra::Text* comboText_ = nullptr;
  kelvra::Vec2 offset_{};
  double shakeStart_ = 0, shakeSec_ = 0, comboShown_ = -1;
  float shakePx_ = 0;
  int waves_ = 0;
  bool resolving_ = false, cycle_ = false;
};

// A bright stroke travelling along a path in canvas pixels (a long chain being cleared), with a
// fading trail; with reduce motion the whole path lights at once and fades. Removed when done.
class ChainSweepLine : public kelvra::Graphic {
 public:
  ChainSweepLine(std::vector<kelvra::Vec2> path, kelvra::Color color, bool still);
  void Draw(kelvra::Renderer& renderer, const kelvra::DrawContext& ctx) override;
  bool RaycastHit(kelvra::Vec2) const override { return false; }
  bool DrawsOutsideRect() const override { return true; }   // content unknown: changes every frame
 protected:
  void OnCreate() override;
  void Update() override;
 private:
  std::vector<kelvra::Vec2> path_;
  std::vector<float> lengths_;   // running length at each point
  kelvra::Color color_{};
  bool still_;
  double start_ = 0;
  static constexpr double kSec = 0.45;
};

// A fired line of a striped piece: a bright beam that shoots out from the piece along its row or
// column and fades (reduce motion: lit at full length at once, then fades). Removed when done.
class LineSweep : public kelvra::Behaviour {
 public:
  explicit LineSweep(bool horizontal) : horizontal_(horizontal) {}
 protected:
  void OnCreate() override;
  void Update() override;
 private:
  bool horizontal_;
  bool still_ = false;
  double start_ = 0;
  kelvra::Vec2 size_{};
  kelvra::Image* core_ = nullptr;
  kelvra::Image* glow_ = nullptr;
};

// A number label that rolls up to its value instead of jumping (the level's score). Whatever sets
// the label's text sets the value; this shows the numbers on the way there. A value below the
// shown one (a new level) and reduce motion show it at once.
class RollingNumber : public kelvra::Behaviour {
 public:
  int shown() const { return shown_; }
 protected:
  void OnCreate() override;
  void Update() override;
 private:
  void Show(int value);
  kelvra::Text* text_ = nullptr;
  std::string written_;   // the text this wrote last
  int target_ = 0, shown_ = 0;
  float carry_ = 0;
};

// A pooled flower that flies to a random ordinary piece and makes it striped.
class Flower : public kelvra::Behaviour {
 public:
  explicit Flower(LevelManager& level) : level_(level) {}
  void Launch(kelvra::Vec2 from, bool directly);
  bool Flying() const { return flying_; }
 protected:
  void OnCreate() override;
  void Update() override;
  void OnDisable() override;
 private:
  kelvra::Routine FlyCor(kelvra::Vec2 from, bool directly);
  Item* PickTarget();
  void Land();
  LevelManager& level_;
  kelvra::Ref<Item> target_;
  bool flying_ = false;
};

// The polyline through the chain being drawn, in thick strokes with round joints.
class ChainLine : public kelvra::Graphic {
 public:
  explicit ChainLine(LevelManager& level) : level_(level) {}
  void Draw(kelvra::Renderer& renderer, const kelvra::DrawContext& ctx) override;
  bool RaycastHit(kelvra::Vec2) const override { return false; }
  std::size_t ContentKey() const override;   // the chain's pieces and where they are
  bool DrawsOutsideRect() const override { return true; }
 private:
  LevelManager& level_;
};

// A floating score number that rises and fades (reduce motion: fades where it is), removed
// after 1.4 s.
class ScorePopup : public kelvra::Behaviour {
 protected:
  void OnCreate() override;
  void Update() override;
 private:
  double start_ = 0;
  kelvra::Vec2 origin_{};
  bool still_ = false;
};

// A removed obstacle layer: thrown by a push, falling and fading, removed after 1.5 s.
class Debris : public kelvra::Behaviour {
 public:
  Debris(kelvra::Vec2 velocity, bool burst) : velocity_(velocity), burst_(burst) {}
 protected:
  void OnCreate() override;
  void FixedUpdate() override;
  void Update() override;
 private:
  kelvra::Vec2 velocity_;
  bool burst_;
  double start_ = 0;
  float spin_ = 0;
};

// A copy of a collected thing flying to its goal icon along a curve (interface space).
class FlyToIcon : public kelvra::Behaviour {
 public:
  // `speed`: 0.4 .. 0.6, the flight takes 0.5 / speed seconds (drawn by the board: a flight holds
  // the next move back, so its length is part of the level's course).
  FlyToIcon(kelvra::Vec2 from, kelvra::Vec2 to, float speed, std::function<void()> arrived);
 protected:
  void OnCreate() override;
  void Update() override;
 private:
  kelvra::Vec2 from_, mid_, to_;
  float speed_ = 0.5f;
  double start_ = 0;
  bool done_ = false;
  std::function<void()> arrived_;
};

// A short-lived banner: shown, then hidden after a time (praise words, "no more matches").
class TimedHide : public kelvra::Behaviour {
 public:
  void ShowFor(double seconds);
 protected:
  void Update() override;
 private:
  double until_ = -1;
};

}  // namespace KelvraMatch
