#pragma once
#include "engine/core/Behaviour.h"
#include "engine/core/Singleton.h"

namespace KelvraMatch {

// Covers the screen while a server request the player must wait for is under way. Its node's first
// child is the covering overlay (a dim layer that takes every touch, and a spinning indicator).
class WaitingScreenUI : public kelvra::Behaviour, public kelvra::Singleton<WaitingScreenUI> {
 public:
  // The waiting screen of the current scene is Instance() (TryInstance(): nullptr when the scene
  // has none).
  // Shows or hides the overlay and traces "Show: True" / "Show: False" (Log::Trace). Calls are not counted: one
  // hide removes the overlay however many shows came before.
  void Show(bool isShow);
  bool IsShown() const;
  // Show on the current instance; without one, logs a line and does nothing.
  static void ShowIfPresent(bool isShow);
};

}  // namespace KelvraMatch
