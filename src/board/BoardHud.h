#pragma once
#include "engine/core/Behaviour.h"

namespace kelvra { class Node; class Text; class Image; }

namespace KelvraMatch {

// The level's counters over the board: moves or seconds left ("Limit"), score, star progress, the
// goal icons with what is left of each, and a pause button.
class BoardHud : public kelvra::Behaviour {
 public:
  static void Build(kelvra::Node& scene);
 protected:
  void OnCreate() override;
  void Update() override;
 private:
  kelvra::Text* limit_ = nullptr;
  kelvra::Text* limitCaption_ = nullptr;
  kelvra::Text* score_ = nullptr;
  kelvra::Text* level_ = nullptr;
  kelvra::Text* goal_ = nullptr;
  kelvra::Node* bar_ = nullptr;
  kelvra::Node* targets_ = nullptr;
  kelvra::Node* stars_[3] = {};
};

// The campaign map: a grid of level buttons with their stars.
class LevelMapView : public kelvra::Behaviour {
 public:
  static void Build(kelvra::Node& scene, int levelCount);
 protected:
  void OnEnable() override;
};

// Adds the test script command "chain C,R C,R ...": press on the piece of square (C, R), drag
// through the centres of the next squares, release.
void RegisterBoardScriptCommands();

}  // namespace KelvraMatch
