#include "online/ConnectionErrorGUI.h"

#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"

namespace KelvraMatch {

void ConnectionErrorGUI::OnCreate() {
  parent_ = node().Find("ConnectionError");
  dim_ = node().Find("Dim");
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
  parent_ = dim_ = nullptr;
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

bool ConnectionErrorGUI::IsOpen() { return parent_ && parent_->activeSelf(); }

std::string ConnectionErrorGUI::Message() { return text_ ? text_->text() : std::string(); }

}  // namespace KelvraMatch
