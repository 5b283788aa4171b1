#pragma once
#include "engine/core/Behaviour.h"

namespace KelvraMatch {

// The campaign map: a grid of level buttons with their stars.
class LevelMapView : public kelvra::Behaviour {
 public:
  static void Build(kelvra::Node& scene, int levelCount);
 protected:
  void OnEnable() override;
};

}  // namespace KelvraMatch
