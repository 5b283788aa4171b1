#pragma once
#include "engine/core/Behaviour.h"
#include "engine/core/Singleton.h"

namespace kelvra {
class Node;
}

namespace KelvraMatch {

// The logout confirmation of the main menu: "Yes" forgets the remembered user name and takes the
// player back to the sign-in panel, "Cancel" closes it. `content` is the window; its buttons "Yes"
// and "Cancel" are found under it when it is created.
class LogoutConfirmationUI : public kelvra::Behaviour, public kelvra::Singleton<LogoutConfirmationUI> {
 public:
  kelvra::Node* content = nullptr;

  static void Show(bool visible);
  static bool IsShown();
  static void Logout();

 protected:
  void OnCreate() override;
};

}  // namespace KelvraMatch
