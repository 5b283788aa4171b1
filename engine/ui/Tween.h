#pragma once
#include <functional>
#include <memory>

#include "engine/core/Behaviour.h"
#include "engine/core/Math.h"
#include "engine/core/Routine.h"
#include "engine/ui/Easing.h"

namespace kelvra {

// Which clock a tween follows: game time (slowed and stopped by Time::Scale) or real time.
enum class TweenClock { Game, Real };

// Moves a float, Vec2, Vec3 or Color from a start to a target over a duration with an easing
// curve. Each tween is a routine of the owning behaviour, so it stops when that behaviour is
// disabled or destroyed. The step callback gets the start value at once, then one value per frame,
// and the target exactly at the end, followed by the end callback. Every tween lasts at least one
// frame, so an end callback that starts the next tween never recurses.
class TweenRunner {
 public:
  explicit TweenRunner(Behaviour& owner) : owner_(&owner) {}

  template <typename T>
  struct Spec {
    T from{};
    T to{};
    float durationSec = 1;
    Ease ease = Ease::Linear;
    TweenClock clock = TweenClock::Game;
    std::function<void(const T&)> onStep;
    std::function<void()> onEnd;
  };

  RoutineHandle Run(Spec<float> spec);
  RoutineHandle Run(Spec<Vec2> spec);
  RoutineHandle Run(Spec<Vec3> spec);
  RoutineHandle Run(Spec<Color> spec);

  // Shorthands.
  RoutineHandle Float(float from, float to, float durationSec, Ease ease, std::function<void(const float&)> onStep,
                      std::function<void()> onEnd = {}, TweenClock clock = TweenClock::Game) {
    return Run(Spec<float>{from, to, durationSec, ease, clock, std::move(onStep), std::move(onEnd)});
  }

  void Stop(RoutineHandle handle) { owner_->StopRoutine(handle); }
  bool IsRunning(RoutineHandle handle) const { return owner_->IsRoutineRunning(handle); }

 private:
  Behaviour* owner_;
};

// Linear blend used by the tweens (colours per channel, rounded).
float LerpValue(float a, float b, float t);
Vec2 LerpValue(Vec2 a, Vec2 b, float t);
Vec3 LerpValue(Vec3 a, Vec3 b, float t);
Color LerpValue(Color a, Color b, float t);

// A behaviour that only hosts tweens, for nodes that have no behaviour of their own:
// `Tweens::On(node).Run(...)`.
class Tweens : public Behaviour {
 public:
  TweenRunner& runner() { return runner_; }
  static TweenRunner& On(Node& node);

 private:
  TweenRunner runner_{*this};
};

}  // namespace kelvra
