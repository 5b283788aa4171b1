/*
 * Starts a routine on enable that advances an angle each frame and turns the node to it.
 */
#include "engine/ui/Spinner.h"

#include <cmath>

#include "engine/core/Node.h"
#include "engine/core/Time.h"

namespace kelvra {

void Spinner::OnEnable() { StartRoutine(Spin()); }

Routine Spinner::Spin() {
  while (true) {
    co_await NextFrame();
    angle_ = std::fmod(angle_ + degreesPerSec * Time::UnscaledDelta(), 360.0f);
    // In steps of 30, an angle of 47 shows as 30.
    node().SetRotation(stepDegrees > 0 ? std::floor(angle_ / stepDegrees) * stepDegrees : angle_);
  }
}

}  // namespace kelvra
