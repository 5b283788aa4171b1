#pragma once
#include <functional>
#include <string>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/Routine.h"
#include "engine/core/Singleton.h"

namespace kelvra {
class Button;
class Text;
class Node;
}  // namespace kelvra

namespace KelvraMatch {

// The connection-problem window: tells the player a request failed and offers Retry and Exit.
// Its node holds the child "ConnectionError" (the window) with the children "Text", "Retry" and
// "Exit"; a sibling "Dim" (optional) darkens the screen behind the window while it is open.
class ConnectionErrorGUI : public kelvra::Behaviour, public kelvra::Singleton<ConnectionErrorGUI> {
 public:
  static constexpr const char* kDefaultMessage = "Connection problem!";

  // Opens the window with message ("" gives "Connection problem!"). Every earlier click handler of
  // both buttons is removed; Retry runs retryCallback and then closes, Exit runs exitCallback (if
  // any) and then closes. A retry that fails at once and opens the window again keeps it open.
  // Without a window in the scene: logs a line and does nothing.
  static void Show(const std::string& message, std::function<void()> retryCallback,
                   std::function<void()> exitCallback = nullptr);
  static void Close();
  static bool IsOpen();

  // Exit on requests the game cannot go on without (the start-up's configuration and lists): the
  // notice "Offline" (a sibling of the window) says what happened, and the retries run by
  // themselves after 2, 4, 8 ... at most 60 seconds, or at once on NetworkBack (the browser's
  // online event). A retry added while waiting (one failed again) starts the next, longer wait.
  static void RetryByItself(std::function<void()> retry);
  static bool RetryingByItself();  // the notice is up: failures are retried without the window
  static void NetworkBack();       // the network is back: the waiting retry runs now
  static void NetworkOk();         // a reply came: the notice goes, the waits start over
  static double NextWaitSec() { return WaitFor(attempt_); }
  static double WaitFor(int attempt);
  static std::string Message();   // the text shown now ("" without a window)

  // The parts found when the window was created (nullptr when missing).
  static kelvra::Node* parent() { return parent_; }
  static kelvra::Button* retry() { return retry_; }
  static kelvra::Button* exit() { return exit_; }
  static kelvra::Text* text() { return text_; }

 protected:
  void OnCreate() override;
  void OnDestroy() override;
  void LateUpdate() override;

 private:
  static void SetOpen(bool open);
  kelvra::Routine RetryAfter(double seconds);
  static void RunRetry();
  static inline kelvra::Node* offline_ = nullptr;
  static inline std::vector<std::function<void()>> pendingRetries_;
  static inline int attempt_ = 0;
  kelvra::RoutineHandle retryRoutine_{};
  static inline kelvra::Node* parent_ = nullptr;
  static inline kelvra::Node* dim_ = nullptr;
  static inline kelvra::Button* retry_ = nullptr;
  static inline kelvra::Button* exit_ = nullptr;
  static inline kelvra::Text* text_ = nullptr;
};

}  // namespace KelvraMatch
