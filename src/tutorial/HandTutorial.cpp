#include "tutorial/HandTutorial.h"

#include "engine/core/Input.h"
#include "engine/core/Node.h"
#include "engine/core/Time.h"
#include "tutorial/TutorialManager.h"

namespace KelvraMatch {

using kelvra::Vec2;

void HandTutorial::OnEnable() {
  untouchedPasses_ = 0;
  PrepareAnimateHand();
}

void HandTutorial::PrepareAnimateHand() {
  positions_.clear();
  leg_ = 0;
  elapsed_ = 0;
  retryAt_ = -1;
  if (!tutorialManager) return;
  positions_ = tutorialManager->GetItemsPositions();
  if (positions_.size() < 2) {
    // Nothing to slide along yet: look again a moment later.
    retryAt_ = kelvra::Time::Now() + 0.2;
    return;
  }
  node().SetWorldPosition(positions_[0]);
}

void HandTutorial::FixedUpdate() {
  if (positions_.size() < 2) {
    if (retryAt_ >= 0 && kelvra::Time::Now() >= retryAt_) PrepareAnimateHand();
    return;
  }
  if (kelvra::Input::AnyEventThisFrame() || kelvra::Input::PointerHeld()) {
    if (resting()) PrepareAnimateHand();  // off again from the first piece
    untouchedPasses_ = 0;
  }
  if (resting()) return;
  const Vec2 from = positions_[leg_], to = positions_[leg_ + 1];
  elapsed_ += static_cast<float>(kelvra::Time::kFixedStepSec);
  const float distance = tutorialManager->BoardUnits(from, to);
  const float fraction = distance > 0 ? elapsed_ * kSpeed / distance : 1.0f;
  if (fraction < 1.0f) {
    node().SetWorldPosition(from + (to - from) * fraction);
    return;
  }
  node().SetWorldPosition(to);
  elapsed_ = 0;
  if (++leg_ + 1 < positions_.size()) return;
  PrepareAnimateHand();  // the next pass, from the first piece, or the rest there
  ++untouchedPasses_;
}

}  // namespace KelvraMatch
