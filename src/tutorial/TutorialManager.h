#pragma once
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/Event.h"
#include "engine/core/Handle.h"
#include "engine/core/Math.h"

namespace kelvra { class Node; }

namespace KelvraMatch {

class Item;
class LevelManager;

// The first campaign level's tutorial: once the board is built and the hint search has found a
// possible move, the move's pieces come in front of a dimming overlay (`tutorial`, with the hand)
// until the player first presses on the board. Shown at most once while this object lives.
class TutorialManager : public kelvra::Behaviour {
 public:
  std::vector<kelvra::Ref<Item>> items;  // the pieces of the move being shown
  kelvra::Node* tutorial = nullptr;  // the overlay with the hand
  kelvra::Node* text = nullptr;
  kelvra::Node* canvas = nullptr;
  bool showed = false;

  // The overlay "TutorialOverlay" with its "Hand", this manager, and the page viewer of the
  // "Tutorial" window (when the scene has one).
  static TutorialManager& Build(kelvra::Node& scene);

  void CheckNewTarget();
  void DisableTutorial();
  void ShowStarsTutorial();
  void ChangeLayerNum(int num);
  // Where the hand goes for each piece: its position moved by (+1, -1) board units, in canvas
  // pixels.
  std::vector<kelvra::Vec2> GetItemsPositions() const;
  // The board units between two canvas points (the hand's speed is counted in board units).
  float BoardUnits(kelvra::Vec2 a, kelvra::Vec2 b) const;

 protected:
  void OnEnable() override;
  void OnDisable() override;
  // The overlay belongs to the level being played: it goes when the level does (left, lost, won).
  void Update() override;

 private:
  kelvra::Routine WaitForMove();
  kelvra::Subscription levelLoaded_, startPlay_;
};

}  // namespace KelvraMatch
