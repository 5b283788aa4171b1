#include "online/ServiceWindows.h"

#include <memory>
#include <vector>

#include "online/ConnectionErrorGUI.h"
#include "online/WaitingScreenUI.h"

namespace KelvraMatch::online {

namespace {

struct PendingFailure {
  std::function<void()> retry;
  std::function<void()> wayOut;
  bool byItself = false;
};

void WaitForNetwork(std::function<void()> retry) { ConnectionErrorGUI::RetryByItself(std::move(retry)); }

struct OpenWindow {
  std::vector<PendingFailure> failures;
  std::string message;
  bool messageHasWayOut = false;
};

std::shared_ptr<OpenWindow>& Current() {
  static auto current = std::make_shared<OpenWindow>();
  return current;
}

// Taken out before running: an action that fails again opens a fresh window.
std::vector<PendingFailure> TakeAll(const std::weak_ptr<OpenWindow>& weak) {
  auto window = weak.lock();
  if (!window) return {};
  std::vector<PendingFailure> all = std::move(window->failures);
  window->failures.clear();
  if (Current() == window) Current() = std::make_shared<OpenWindow>();
  return all;
}

}  // namespace

void ShowWaitingScreen(bool show) { WaitingScreenUI::ShowIfPresent(show); }

void ConnectionWorks() { ConnectionErrorGUI::NetworkOk(); }

void ShowConnectionProblem(const std::string& message, std::function<void()> retry,
                           std::function<void()> wayOut, bool retryByItself) {
  if (retryByItself && !wayOut && ConnectionErrorGUI::RetryingByItself()) {
    WaitForNetwork(std::move(retry));  // still offline: the next, longer wait, no window
    return;
  }
  auto& current = Current();
  if (!ConnectionErrorGUI::IsOpen()) current = std::make_shared<OpenWindow>();
  const bool hasWayOut = static_cast<bool>(wayOut);
  if (hasWayOut || !current->messageHasWayOut) {
    current->message = message;
    current->messageHasWayOut = hasWayOut;
  }
  current->failures.push_back({std::move(retry), std::move(wayOut), retryByItself});
  std::weak_ptr<OpenWindow> weak = current;
  ConnectionErrorGUI::Show(
      current->message,
      [weak] {
        for (auto& f : TakeAll(weak))
          if (f.retry) f.retry();
      },
      [weak] {
        for (auto& f : TakeAll(weak)) {
          if (f.wayOut)
            f.wayOut();
          else if (f.byItself)
            WaitForNetwork(std::move(f.retry));
        }
      });
}

}  // namespace KelvraMatch::online
