#include "online/WaitingScreenUI.h"

#include "engine/core/Log.h"
#include "engine/core/Node.h"

namespace KelvraMatch {

void WaitingScreenUI::Show(bool isShow) {
  kelvra::Log::Trace(std::string("Show: ") + (isShow ? "True" : "False"));
  if (!attached()) return;
  if (kelvra::Node* overlay = node().Child(0)) overlay->SetActive(isShow);
}

bool WaitingScreenUI::IsShown() const {
  kelvra::Node* overlay = attached() ? node().Child(0) : nullptr;
  return overlay && overlay->activeSelf();
}

void WaitingScreenUI::ShowIfPresent(bool isShow) {
  if (WaitingScreenUI* screen = TryInstance()) {
    screen->Show(isShow);
    return;
  }
  kelvra::Log::Write(std::string("WaitingScreenUI.Show(") + (isShow ? "True" : "False") +
                     ") ignored: no waiting screen in the scene");
}

}  // namespace KelvraMatch
