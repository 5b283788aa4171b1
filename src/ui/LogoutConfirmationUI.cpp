#include "ui/LogoutConfirmationUI.h"

#include "engine/core/Node.h"
#include "engine/ui/Button.h"
#include "player/SaveManager.h"
#include "ui/MainMenuUI.h"

namespace KelvraMatch {

void LogoutConfirmationUI::OnCreate() {
  if (!content) return;
  if (kelvra::Node* yes = content->Find("**/Yes"))
    if (auto* b = yes->GetComponent<kelvra::Button>()) b->onClick.ConnectForever([] {
        Logout();
        Show(false);
      });
  if (kelvra::Node* cancel = content->Find("**/Cancel"))
    if (auto* b = cancel->GetComponent<kelvra::Button>()) b->onClick.ConnectForever([] { Show(false); });
}

void LogoutConfirmationUI::Show(bool visible) {
  if (LogoutConfirmationUI* window = TryInstance(); window && window->content)
    window->content->SetActive(visible);
}

bool LogoutConfirmationUI::IsShown() {
  const LogoutConfirmationUI* window = TryInstance();
  return window && window->content && window->content->ActiveInHierarchy();
}

void LogoutConfirmationUI::Logout() {
  SaveManager::RemoveUserName();
  MainMenuUI::OnLogout();
}

}  // namespace KelvraMatch
