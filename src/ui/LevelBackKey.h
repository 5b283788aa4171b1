#pragma once
#include "engine/core/Behaviour.h"

namespace KelvraMatch {

// The back key (Escape) of a level scene, in one place and by one rule: the window on top closes
// first (the resources bar's shops, the boost shop and inventory of the menus, then the level's
// windows, each by its own Back()); with none open it steps back one screen: from play to the
// pause window, from the campaign map to the main menu. A window that has no way back by key
// (the complete and failed windows) keeps it, and nothing behind it moves.
class LevelBackKey : public kelvra::Behaviour {
 public:
  // One press of the back key; true when something took it.
  static bool Back();

 protected:
  void Update() override;
};

}  // namespace KelvraMatch
