/*
 * Runs timed blends as coroutines on the behaviour that owns the runner. RunTween adds up frame
 * time on the chosen clock, eases the elapsed fraction and passes each blended value to onStep,
 * then gives it the target and calls onEnd. Tweens::On reuses a node's host component or adds one.
 */
#include "engine/ui/Tween.h"

#include <cmath>

#include "engine/core/Node.h"
#include "engine/core/Time.h"

namespace kelvra {

float LerpValue(float a, float b, float t) { return a + (b - a) * t; }
Vec2 LerpValue(Vec2 a, Vec2 b, float t) { return Vec2::Lerp(a, b, t); }
Vec3 LerpValue(Vec3 a, Vec3 b, float t) { return Vec3::Lerp(a, b, t); }
Color LerpValue(Color a, Color b, float t) {
  auto ch = [t](unsigned char x, unsigned char y) {
    // A t outside 0..1 can leave the byte range: 200 to 250 at t = 1.2 gives 260, which is cut to
    // 255.
    const float v = x + (static_cast<float>(y) - x) * t;
    return static_cast<unsigned char>(std::lround(v < 0 ? 0 : (v > 255 ? 255 : v)));
  };
  return {ch(a.r, b.r), ch(a.g, b.g), ch(a.b, b.b), ch(a.a, b.a)};
}

namespace {

// The tween's settings are taken by value: they live in the coroutine frame for its whole run.
template <typename T>
Routine RunTween(TweenRunner::Spec<T> spec) {
  double elapsed = 0;
  if (spec.onStep) spec.onStep(spec.from);
  while (true) {
    co_await NextFrame();
    elapsed += spec.clock == TweenClock::Real ? Time::UnscaledDelta() : Time::Delta();
    // Leaves before the division below, so a duration of 0 goes to the target after one frame.
    if (elapsed >= spec.durationSec) break;
    const float t = Evaluate(spec.ease, static_cast<float>(elapsed / spec.durationSec));
    if (spec.onStep) spec.onStep(LerpValue(spec.from, spec.to, t));
  }
  if (spec.onStep) spec.onStep(spec.to);
  if (spec.onEnd) spec.onEnd();
}

}  // namespace

RoutineHandle TweenRunner::Run(Spec<float> spec) { return owner_->StartRoutine(RunTween(std::move(spec))); }
RoutineHandle TweenRunner::Run(Spec<Vec2> spec) { return owner_->StartRoutine(RunTween(std::move(spec))); }
RoutineHandle TweenRunner::Run(Spec<Vec3> spec) { return owner_->StartRoutine(RunTween(std::move(spec))); }
RoutineHandle TweenRunner::Run(Spec<Color> spec) { return owner_->StartRoutine(RunTween(std::move(spec))); }

TweenRunner& Tweens::On(Node& node) {
  if (auto* t = node.GetComponent<Tweens>()) return t->runner();
  return node.AddComponent<Tweens>().runner();
}

}  // namespace kelvra
