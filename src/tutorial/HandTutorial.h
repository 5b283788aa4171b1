#pragma once
#include <cstddef>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/Math.h"

namespace KelvraMatch {

class TutorialManager;

// The hand of the first-level tutorial: slides from piece to piece of the shown move at 3 board
// units a second, pass after pass, while it is shown. After kRestAfterPasses passes with nothing
// touched it rests on the first piece (an idle board then draws nothing); the next touch sends it
// on again. It moves in the physics pass rather than in a routine waiting on every step, so an
// untouched window may still drop to calm frames.
class HandTutorial : public kelvra::Behaviour {
 public:
  static constexpr float kSpeed = 3.0f;
  static constexpr int kRestAfterPasses = 3;
  TutorialManager* tutorialManager = nullptr;

  void PrepareAnimateHand();
  bool resting() const { return untouchedPasses_ >= kRestAfterPasses; }

 protected:
  void OnEnable() override;
  void FixedUpdate() override;

 private:
  std::vector<kelvra::Vec2> positions_;
  std::size_t leg_ = 0;       // sliding from positions_[leg_] to positions_[leg_ + 1]
  float elapsed_ = 0;         // seconds into the leg
  double retryAt_ = -1;       // no move to show yet: look again then
  int untouchedPasses_ = 0;   // passes finished since the last touch
};

}  // namespace KelvraMatch
