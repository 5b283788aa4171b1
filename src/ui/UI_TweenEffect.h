#pragma once
#include "engine/core/Behaviour.h"
#include "engine/core/Event.h"
#include "engine/core/Math.h"
#include "engine/ui/Easing.h"
#include "engine/ui/Tween.h"

namespace KelvraMatch {

// Makes buttons, toggles and pop-ups swell into place: a scale animation from targetAnimScale of
// the resting size up to full size, on real time (a paused game still animates its windows).
// Without autoPlay a button on the same node starts it when clicked (failing that, a toggle when
// switched on); with autoPlay it plays whenever the node is shown. Hiding the node resets its scale.
class UI_TweenEffect : public kelvra::Behaviour {
 public:
  float m_Duration = 2.0f;
  kelvra::Ease m_Easing = kelvra::Ease::InOutQuint;
  float targetAnimScale = 0.6f;
  bool autoPlay = false;
  bool disableAfterAutoplay = true;
  bool loop = false;
  kelvra::Event<> onFinished;

  float defaultScale = 1.0f;   // the resting scale, read from the node when created

  void StartTween();                          // to full size
  void StartTween(bool flag);                 // only when flag is true
  void StartTween(kelvra::Vec3 targetScale);
  void StopTween();
  void SetScale(kelvra::Vec3 scale);          // scale × defaultScale
  bool IsTweening() const { return runner_.IsRunning(tween_); }
  // At the end of a run: starts again when looping, else raises onFinished and, after an
  // automatic play with disableAfterAutoplay, hides the node.
  virtual void OnTweenFinished();

 protected:
  void OnCreate() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  void ResetScale();
  kelvra::TweenRunner runner_{*this};
  kelvra::RoutineHandle tween_;
  kelvra::Subscription trigger_;
};

}  // namespace KelvraMatch
