#pragma once
#include <functional>
#include <string>

#include "engine/core/Behaviour.h"
#include "engine/core/Handle.h"
#include "engine/core/Math.h"
#include "engine/gfx/Graphic.h"

namespace kelvra { class Image; class Node; }

namespace KelvraMatch {

class Item;
class LevelManager;

// A pooled burst where a piece was destroyed: a ring that grows and fades.
class ExplosionEffect : public kelvra::Behaviour {
 public:
  void Play(kelvra::Vec2 pos, kelvra::Color color, float angleDeg);
 protected:
  void OnCreate() override;
  void Update() override;
 private:
  kelvra::Image* image_ = nullptr;
  double start_ = 0;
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
 private:
  LevelManager& level_;
};

// A floating score number that rises and fades, removed after 1.4 s.
class ScorePopup : public kelvra::Behaviour {
 protected:
  void OnCreate() override;
  void Update() override;
 private:
  double start_ = 0;
  kelvra::Vec2 origin_{};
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
  FlyToIcon(kelvra::Vec2 from, kelvra::Vec2 to, std::function<void()> arrived);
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
