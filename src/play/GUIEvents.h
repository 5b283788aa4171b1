#pragma once
#include "engine/core/Behaviour.h"

namespace kelvra { class Node; }

namespace KelvraMatch {

// The pause, settings and play buttons of the level screen and the map.
class GUIEvents {
 public:
  static void Pause();                        // opens "MenuPause" while the level is Playing
  static void Settings(kelvra::Node& menuSettings);  // shows or hides the settings window
  static void Play();                         // "Loading", then the campaign scene "game"
};

}  // namespace KelvraMatch
