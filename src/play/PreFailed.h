#pragma once
#include <string>
#include <vector>

#include "engine/core/Behaviour.h"

namespace kelvra { class Node; }

namespace KelvraMatch {

class LevelManager;

// The continue offer before a loss ("PreFailed"): the price on "Buy/Price", the Buy button's
// picture for a moves level or a time level, no Buy when the level sells nothing, and which goals
// were met: the score goal ("Goals/Score": at least the one-star score) and the level's target
// ("Goals/Target").
class PreFailed : public kelvra::Behaviour {
 public:
  std::vector<std::string> buyButtons;   // button pictures: [moves level, time level]
  kelvra::Node* buyButton = nullptr;
  int FailedCost = 0;

  static bool ScoreGoalMet(const LevelManager& level);
  static bool TargetMet(const LevelManager& level);

 protected:
  void OnEnable() override;

 private:
  void ShowGoal(const std::string& path, bool met, const std::string& what);
};

}  // namespace KelvraMatch
