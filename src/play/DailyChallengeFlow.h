#pragma once
#include "engine/core/Behaviour.h"

namespace KelvraMatch {

// The "daily" scene's way through the day's challenge: the start window of the day's level opens
// at once, and once the level is over (or was not started: closed, refused, no life) and no
// window is left, the main menu comes back. The day's challenge (LevelStart::daily) is over with
// the scene.
class DailyChallengeFlow : public kelvra::Behaviour {
 protected:
  void Start() override;
  void Update() override;
  void OnDestroy() override;

 private:
  int settledFrames_ = 0;
};

}  // namespace KelvraMatch
