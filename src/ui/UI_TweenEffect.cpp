/*
 * Runs one scale tween at a time, started by a click, a toggle or OnEnable. Tween values are
 * factors of defaultScale, which SetScale multiplies in, so OnCreate must read it before the first
 * run changes the node.
 */
#include "ui/UI_TweenEffect.h"

#include "engine/core/Node.h"
#include "engine/ui/Button.h"
#include "engine/ui/Toggle.h"

namespace KelvraMatch {

using kelvra::Vec3;

void UI_TweenEffect::OnCreate() {
  // Only x is read and later applied to both axes, so the node is expected to be scaled evenly.
  defaultScale = node().localScale().x;
  if (autoPlay) return;
  if (auto* button = node().GetComponent<kelvra::Button>()) {
    trigger_ = button->onClick.Connect([this] { StartTween(); });
  } else if (auto* toggle = node().GetComponent<kelvra::Toggle>()) {
    trigger_ = toggle->onValueChanged.Connect([this](bool on) { StartTween(on); });
  }
}

void UI_TweenEffect::OnEnable() {
  if (autoPlay) StartTween();
}

void UI_TweenEffect::OnDisable() {
  // Routines are already stopped by the engine at this point.
  tween_ = {};
  ResetScale();
}

void UI_TweenEffect::ResetScale() { node().SetLocalScale(kelvra::Vec2{defaultScale, defaultScale}); }

void UI_TweenEffect::StartTween() { StartTween(Vec3{1, 1, 1}); }

void UI_TweenEffect::StartTween(bool flag) {
  if (flag) StartTween();
}

void UI_TweenEffect::StartTween(Vec3 targetScale) {
  const Vec3 start = Vec3{1, 1, 1} * targetAnimScale;
  // With targetAnimScale at 1 a run to full size ends here, and onFinished is not raised.
  if (start == targetScale) return;
  // Two runs would both write the node's scale.
  if (tween_) runner_.Stop(tween_);
  kelvra::TweenRunner::Spec<Vec3> spec;
  spec.from = start;
  spec.to = targetScale;
  spec.durationSec = m_Duration;
  spec.ease = m_Easing;
  spec.clock = kelvra::TweenClock::Real;
  spec.onStep = [this](const Vec3& v) { SetScale(v); };
  spec.onEnd = [this] { OnTweenFinished(); };
  tween_ = runner_.Run(std::move(spec));
}

void UI_TweenEffect::StopTween() {
  if (tween_) runner_.Stop(tween_);
  tween_ = {};
  ResetScale();
}

void UI_TweenEffect::SetScale(Vec3 scale) {
  node().SetLocalScale(kelvra::Vec2{scale.x * defaultScale, scale.y * defaultScale});
}

void UI_TweenEffect::OnTweenFinished() {
  if (loop) {
    StartTween();
    return;
  }
  // Raised before the node is hidden, so listeners still find it active; a looping effect doesn't
  // get here.
  onFinished.Invoke();
  if (autoPlay && disableAfterAutoplay) node().SetActive(false);
}

}  // namespace KelvraMatch
