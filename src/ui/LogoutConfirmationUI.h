#pragma once
#include "engine/core/Behaviour.h"

namespace kelvra {
class Node;
}

namespace KelvraMatch {

// The logout confirmation of the main menu: "Yes" forgets the remembered user name and takes the
// player back to the sign-in panel, "Cancel" closes it. `content` is the window; its buttons "Yes"
// and "Cancel" are found under it when it is created.
class LogoutConfirmationUI : public kelvra::Behaviour {
 public:
  kelvra::Node* content = nullptr;

  static LogoutConfirmationUI* instance() { return instance_; }
  static void Show(bool visible);
  static bool IsShown();
  static void Logout();

 protected:
  void OnCreate() override;
  void OnDestroy() override;

 private:
  static inline LogoutConfirmationUI* instance_ = nullptr;
};

}  // namespace KelvraMatch
