#pragma once
#include "engine/core/Behaviour.h"

namespace kelvra {

// Turns its node while shown (a loading indicator), on real time so a paused game still spins.
class Spinner : public Behaviour {
 public:
  KELVRA_CLONEABLE(Spinner)
  float degreesPerSec = 300;
  // Turn in whole steps (like the spokes of a classic indicator); 0 turns smoothly.
  float stepDegrees = 0;

 protected:
  void OnEnable() override;

 private:
  Routine Spin();
  float angle_ = 0;
};

}  // namespace kelvra
