#include "online/ServiceWindows.h"

#include <memory>
#include <vector>

#include "online/ConnectionErrorGUI.h"
#include "online/WaitingScreenUI.h"

namespace KelvraMatch::online {

namespace {
// Retry actions of the failures the open window stands for.
std::shared_ptr<std::vector<std::function<void()>>>& Pending() {
  static auto pending = std::make_shared<std::vector<std::function<void()>>>();
  return pending;
}
}  // namespace

void ShowWaitingScreen(bool show) { WaitingScreenUI::ShowIfPresent(show); }

void ShowConnectionProblem(const std::string& message, std::function<void()> retry) {
  auto& pending = Pending();
  if (!ConnectionErrorGUI::IsOpen()) pending = std::make_shared<std::vector<std::function<void()>>>();
  pending->push_back(std::move(retry));
  std::weak_ptr<std::vector<std::function<void()>>> weak = pending;
  ConnectionErrorGUI::Show(message, [weak] {
    auto actions = weak.lock();
    if (!actions) return;
    // Taken out first: a repeat that fails again starts a fresh list.
    std::vector<std::function<void()>> run = std::move(*actions);
    actions->clear();
    for (auto& action : run) action();
  });
}

}  // namespace KelvraMatch::online
