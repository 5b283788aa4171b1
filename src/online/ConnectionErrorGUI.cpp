#include "online/ConnectionErrorGUI.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"

namespace KelvraMatch {

void ConnectionErrorGUI::OnCreate() {
  parent_ = node().Find("ConnectionError");
  dim_ = node().Find("Dim");
  offline_ = node().Find("Offline");
  pendingRetries_.clear();
  attempt_ = 0;
  retry_ = exit_ = nullptr;
  text_ = nullptr;
  if (!parent_) {
    kelvra::Log::Write("ConnectionErrorGUI: no child \"ConnectionError\" under " + node().Path());
    return;
  }
  if (auto* n = parent_->Find("Retry")) retry_ = n->GetComponent<kelvra::Button>();
  if (auto* n = parent_->Find("Exit")) exit_ = n->GetComponent<kelvra::Button>();
  if (auto* n = parent_->Find("Text")) text_ = n->GetComponent<kelvra::Text>();
  if (!retry_ || !exit_ || !text_)
    kelvra::Log::Write("ConnectionErrorGUI: the window lacks \"Text\", \"Retry\" or \"Exit\"");
}

void ConnectionErrorGUI::OnDestroy() {
  if (TryInstance() != this) return;
  parent_ = dim_ = offline_ = nullptr;
  pendingRetries_.clear();
  retry_ = exit_ = nullptr;
  text_ = nullptr;
}

void ConnectionErrorGUI::LateUpdate() {
  // The dim layer follows the window, also when a script shows or hides the window directly.
  if (dim_ && parent_ && dim_->activeSelf() != parent_->activeSelf()) dim_->SetActive(parent_->activeSelf());
}

void ConnectionErrorGUI::SetOpen(bool open) {
  if (parent_) parent_->SetActive(open);
  if (dim_) dim_->SetActive(open);
}

void ConnectionErrorGUI::Show(const std::string& message, std::function<void()> retryCallback,
                              std::function<void()> exitCallback) {
  if (!TryInstance() || !parent_) {
    kelvra::Log::Write("ConnectionErrorGUI.Show ignored: no connection window in the scene (" +
                       (message.empty() ? std::string(kDefaultMessage) : message) + ")");
    return;
  }
  if (text_) text_->SetText(message.empty() ? kDefaultMessage : message);
  // Only the latest failure's actions stay reachable. Clearing during a click (a retry that fails
  // at once) also drops the Close still queued behind it, so the reopened window stays open.
  if (retry_) retry_->onClick.Clear();
  if (exit_) exit_->onClick.Clear();
  if (exit_ && exitCallback) exit_->onClick.ConnectForever(std::move(exitCallback));
  if (retry_ && retryCallback) retry_->onClick.ConnectForever(std::move(retryCallback));
  if (retry_) retry_->onClick.ConnectForever([] { Close(); });
  if (exit_) exit_->onClick.ConnectForever([] { Close(); });
  SetOpen(true);
}

void ConnectionErrorGUI::Close() {
  if (!TryInstance()) {
    kelvra::Log::Write("ConnectionErrorGUI.Close ignored: no connection window in the scene");
    return;
  }
  SetOpen(false);
}

double ConnectionErrorGUI::WaitFor(int attempt) { return std::min(60.0, 2.0 * (1 << std::min(attempt, 5))); }

void ConnectionErrorGUI::RetryByItself(std::function<void()> retry) {
  ConnectionErrorGUI* self = TryInstance();
  if (!self) return;
  pendingRetries_.push_back(std::move(retry));
  if (offline_) offline_->SetActive(true);
  const double wait = WaitFor(attempt_++);
  kelvra::Log::Write("connection: offline, trying again in " + std::to_string(static_cast<int>(wait)) + " s");
  self->StopRoutine(self->retryRoutine_);
  self->retryRoutine_ = self->StartRoutine(self->RetryAfter(wait));
}

bool ConnectionErrorGUI::RetryingByItself() { return offline_ && offline_->activeSelf(); }

kelvra::Routine ConnectionErrorGUI::RetryAfter(double seconds) {
  co_await kelvra::WaitRealSeconds(seconds);
  RunRetry();
}

void ConnectionErrorGUI::RunRetry() {
  std::vector<std::function<void()>> all = std::move(pendingRetries_);
  pendingRetries_.clear();
  for (auto& retry : all)
    if (retry) retry();
}

void ConnectionErrorGUI::NetworkBack() {
  ConnectionErrorGUI* self = TryInstance();
  if (!self || pendingRetries_.empty()) return;
  kelvra::Log::Write("connection: the network is back, trying again");
  self->StopRoutine(self->retryRoutine_);
  attempt_ = 0;
  RunRetry();
}

void ConnectionErrorGUI::NetworkOk() {
  attempt_ = 0;
  if (offline_ && offline_->activeSelf() && pendingRetries_.empty()) offline_->SetActive(false);
}

bool ConnectionErrorGUI::IsOpen() { return parent_ && parent_->activeSelf(); }

std::string ConnectionErrorGUI::Message() { return text_ ? text_->text() : std::string(); }

}  // namespace KelvraMatch
