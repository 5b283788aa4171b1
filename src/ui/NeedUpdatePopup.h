#pragma once
#include "engine/core/Behaviour.h"
#include "engine/core/Node.h"

namespace KelvraMatch {

// The window that tells the player a newer build must be installed. It sits over the sign-in
// and does not stop it; "Frame/Close" hides it.
class NeedUpdatePopup : public kelvra::Behaviour {
 public:
  // Builds the hidden window as the child "NeedUpdatePopup" of parent.
  static kelvra::Node& Build(kelvra::Node& parent);

  void Show(bool shown);

 protected:
  void OnCreate() override;
};

}  // namespace KelvraMatch
