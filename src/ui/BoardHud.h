#pragma once
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/Event.h"

namespace kelvra { class Node; class Text; }

namespace KelvraMatch {

class LevelManager;

// The level's counters over the board: moves or seconds left ("Limit"), score, star progress, the
// goal icons with what is left of each, and a pause button.
class BoardHud : public kelvra::Behaviour {
 public:
  static void Build(kelvra::Node& scene);
 protected:
  void OnCreate() override;
  void Update() override;
 private:
  // A goal icon under "Targets" and the counter it shows.
  struct GoalIcon {
    enum class Kind { Ingredient, Blocks, Cages, Bombs } kind;
    int index;           // ingredient or item number for Kind::Ingredient
    kelvra::Text* count;
  };
  void BuildGoalIcons(LevelManager& level);

  kelvra::Text* limit_ = nullptr;
  kelvra::Text* limitCaption_ = nullptr;
  kelvra::Text* score_ = nullptr;
  kelvra::Text* level_ = nullptr;
  kelvra::Text* goal_ = nullptr;
  kelvra::Node* bar_ = nullptr;
  kelvra::Node* targets_ = nullptr;
  kelvra::Node* stars_[3] = {};
  std::vector<GoalIcon> goalIcons_;
  kelvra::Subscription boardBuilt_;
};

}  // namespace KelvraMatch
