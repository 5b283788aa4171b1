#include "online/ServiceWindows.h"

#include "ui/ConnectionErrorGUI.h"
#include "ui/WaitingScreenUI.h"

namespace KelvraMatch::online {

void ShowWaitingScreen(bool show) { WaitingScreenUI::ShowIfPresent(show); }

void ShowConnectionProblem(const std::string& message, std::function<void()> retry) {
  ConnectionErrorGUI::Show(message, std::move(retry), nullptr);
}

}  // namespace KelvraMatch::online
