#pragma once
#include <functional>
#include <string>

#include "engine/core/Behaviour.h"
#include "engine/core/Event.h"
#include "engine/store/SandboxStore.h"

namespace kelvra {

class Node;

// The sandbox store's confirmation window, drawn with the interface components above everything
// else: a dimmed backdrop that takes every touch, a panel with the product's title and price, a
// note that no money is charged, and the buttons "Buy" and "Cancel". Escape (the phone's back key)
// cancels. A window that goes away unanswered (destroyed with the engine) cancels the purchase.
//
// Nodes, for scripts: "PurchaseDialog/Panel/Title", ".../Price", ".../Buy", ".../Cancel".
class PurchaseDialog : public Behaviour {
 public:
  static constexpr int kSortingOrder = 1000;

  // A presenter for SandboxStore::SetPresenter: each question opens a window on a persistent node
  // under the engine's root, so a scene change does not lose it.
  static ConfirmationPresenter Presenter();
  // Builds a window under parent (usually the root) and returns it.
  static PurchaseDialog& Open(Node& parent, const std::string& title, const std::string& priceText,
                              std::function<void(bool buy)> answer);

  // Answers once and closes the window.
  void Answer(bool buy);
  bool answered() const { return answered_; }

 protected:
  void Update() override;
  void OnDestroy() override;

 private:
  std::function<void(bool)> answer_;
  bool answered_ = false;
  Subscription buy_, cancel_;
};

}  // namespace kelvra
