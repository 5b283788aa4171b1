/*
 * Draws the sandbox store's question whether to buy a product and hands the yes or no back through
 * a callback. The function from Presenter opens a window under the engine's root; Open builds the
 * nodes, stores the callback and ties both buttons to Answer. The buttons, Escape and the
 * destruction of an unanswered window all end in Answer, which calls back at its first call only
 * and then destroys the window.
 */
#include "engine/store/PurchaseDialog.h"

#include "engine/core/Engine.h"
#include "engine/core/Input.h"
#include "engine/core/Node.h"
#include "engine/gfx/PixelCanvas.h"
#include "engine/gfx/Sprites.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Layout.h"
#include "engine/ui/Text.h"

namespace kelvra {
namespace {

constexpr Color kBackdrop{0, 0, 0, 150};
constexpr Color kPanel{250, 247, 240, 255};
constexpr Color kInk{48, 40, 56, 255};
constexpr Color kSoftInk{118, 110, 126, 255};
constexpr Color kBuy{67, 160, 71, 255};
constexpr Color kCancel{150, 150, 158, 255};

// A white rounded rectangle, drawn 9-sliced and tinted, for the panel and the buttons.
constexpr const char* kRoundSprite = "PurchaseDialog/Round";

// The sprite is registered by the first caller and shared by name; only the tint differs. Its 26
// pixel border is wider than the 22 pixel corner radius, so just the straight middle, 64 - 2 * 26
// = 12 pixels, stretches and the corners keep their shape.
void RoundImage(Image& image, Color color) {
  if (!Sprites::Has(kRoundSprite)) {
    PixelCanvas canvas(64, 64);
    canvas.FillRoundRect({0, 0, 64, 64}, 22, Color::White());
    Image::RegisterSliced(kRoundSprite, std::move(canvas), 26);
  }
  image.SetSprite(kRoundSprite);
  image.SetSliced(true);
  image.SetColor(color);
}

Node& AddLabel(Node& parent, const std::string& name, const std::string& text, Vec2 center, Vec2 size,
               int sizePx, Color color, bool bold) {
  Node& node = parent.AddChild(name);
  node.SetSize(size);
  node.SetLocalPosition(center);
  TextStyle style;
  style.sizePx = sizePx;
  style.color = color;
  style.bold = bold;
  style.wrap = true;
  node.AddComponent<Text>(text, style);
  return node;
}

Button& AddButton(Node& parent, const std::string& name, const std::string& label, Vec2 center, Color color) {
  Node& node = parent.AddChild(name);
  node.SetSize({230, 92});
  node.SetLocalPosition(center);
  Image& image = node.AddComponent<Image>();
  RoundImage(image, color);
  image.raycastTarget = true;
  Button& button = node.AddComponent<Button>();
  AddLabel(node, "Text", label, {0, 0}, {230, 92}, 36, Color::White(), true);
  return button;
}

}  // namespace

ConfirmationPresenter PurchaseDialog::Presenter() {
  return [](const std::string&, const std::string& title, const std::string& priceText,
            std::function<void(bool)> answer) {
    Node& root = Engine::Instance().Root();
    PurchaseDialog& dialog = Open(root, title, priceText, std::move(answer));
    dialog.node().SetPersistent(true);
  };
}

PurchaseDialog& PurchaseDialog::Open(Node& parent, const std::string& title, const std::string& priceText,
                                     std::function<void(bool)> answer) {
  ActivationScope scope;  // the whole window exists before any of its behaviours runs
  Node& root = parent.AddChild("PurchaseDialog");
  Layout::Stretch(root);
  root.SetSortingOrder(kSortingOrder);
  Image& backdrop = root.AddComponent<Image>();  // dims the game and takes every touch
  backdrop.SetColor(kBackdrop);
  backdrop.raycastTarget = true;

  Node& panel = root.AddChild("Panel");
  panel.SetSize({600, 460});
  panel.SetLocalPosition({0, 0});
  RoundImage(panel.AddComponent<Image>(), kPanel);

  AddLabel(panel, "Header", "Confirm purchase", {0, -180}, {540, 50}, 30, kSoftInk, false);
  AddLabel(panel, "Title", title, {0, -100}, {540, 100}, 44, kInk, true);
  AddLabel(panel, "Price", priceText, {0, -10}, {540, 70}, 48, kInk, true);
  AddLabel(panel, "Note", "Test store: no money is charged.", {0, 60}, {540, 44}, 24, kSoftInk, false);
  // The buttons are 230 wide and centred 135 to each side, which leaves 2 * 135 - 230 = 40 between
  // them.
  Button& cancel = AddButton(panel, "Cancel", "Cancel", {-135, 160}, kCancel);
  Button& buy = AddButton(panel, "Buy", "Buy", {135, 160}, kBuy);

  PurchaseDialog& dialog = root.AddComponent<PurchaseDialog>();
  dialog.answer_ = std::move(answer);
  // The handlers hold a reference to the dialog, so OnDestroy must drop both subscriptions.
  dialog.buy_ = buy.onClick.Connect([&dialog] { dialog.Answer(true); });
  dialog.cancel_ = cancel.onClick.Connect([&dialog] { dialog.Answer(false); });
  return dialog;
}

void PurchaseDialog::Answer(bool buy) {
  if (answered_) return;
  // Set before the callback, which may destroy this window: OnDestroy then finds the question
  // answered and does not report a cancel. The check at the end keeps the node from being
  // destroyed twice.
  answered_ = true;
  if (auto answer = std::move(answer_)) answer(buy);
  if (attached() && !node().IsDestroying()) node().Destroy();
}

void PurchaseDialog::Update() {
  if (Input::KeyDown(Key::Escape)) Answer(false);
}

void PurchaseDialog::OnDestroy() {
  buy_.Reset();
  cancel_.Reset();
  // Without this the store would keep its purchase in progress and refuse later ones with
  // ExistingPurchasePending.
  if (!answered_) Answer(false);
}

}  // namespace kelvra
