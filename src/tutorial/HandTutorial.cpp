#include "tutorial/HandTutorial.h"

#include "engine/core/Node.h"
#include "engine/core/Time.h"
#include "tutorial/TutorialManager.h"

namespace KelvraMatch {

using kelvra::Vec2;

void HandTutorial::OnEnable() { PrepareAnimateHand(); }

void HandTutorial::PrepareAnimateHand() {
  if (!tutorialManager) return;
  StartRoutine(AnimateHand(tutorialManager->GetItemsPositions()));
}

kelvra::Routine HandTutorial::AnimateHand(std::vector<Vec2> positions) {
  if (positions.size() < 2 || !tutorialManager) {
    // Nothing to slide along yet: look again a moment later.
    co_await kelvra::WaitSeconds(0.2);
    PrepareAnimateHand();
    co_return;
  }
  for (std::size_t k = 0; k + 1 < positions.size(); ++k) {
    const Vec2 from = positions[k], to = positions[k + 1];
    node().SetWorldPosition(from);
    const float distance = tutorialManager->BoardUnits(from, to);
    float elapsed = 0;
    while (true) {
      co_await kelvra::NextFixedStep();
      elapsed += static_cast<float>(kelvra::Time::kFixedStepSec);
      const float fraction = distance > 0 ? elapsed * kSpeed / distance : 1.0f;
      if (fraction >= 1.0f) break;
      node().SetWorldPosition(from + (to - from) * fraction);
    }
    node().SetWorldPosition(to);
  }
  PrepareAnimateHand();
}

}  // namespace KelvraMatch
