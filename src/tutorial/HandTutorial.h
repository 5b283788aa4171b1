#pragma once
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/Math.h"

namespace KelvraMatch {

class TutorialManager;

// The hand of the first-level tutorial: slides from piece to piece of the shown move at 3 board
// units a second, pass after pass, for as long as it is shown.
class HandTutorial : public kelvra::Behaviour {
 public:
  static constexpr float kSpeed = 3.0f;
  TutorialManager* tutorialManager = nullptr;

  void PrepareAnimateHand();

 protected:
  void OnEnable() override;

 private:
  kelvra::Routine AnimateHand(std::vector<kelvra::Vec2> positions);
};

}  // namespace KelvraMatch
