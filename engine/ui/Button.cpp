#include "engine/ui/Button.h"

#include "engine/core/Node.h"
#include "engine/ui/EventSystem.h"

namespace kelvra {
namespace {
Color Darken(Color c, float f) {
  return {static_cast<unsigned char>(c.r * f), static_cast<unsigned char>(c.g * f),
          static_cast<unsigned char>(c.b * f), c.a};
}
}  // namespace

void Button::OnCreate() {
  target_ = node().GetComponent<Graphic>();
  if (target_) baseColor_ = target_->color();
  shownInteractable_ = interactable;
  ApplyTint();
  EventSystem::Make();
}

void Button::ApplyTint() {
  if (!target_) return;
  Color c = baseColor_;
  // The faded look wins over the pressed one; an alpha of 255 becomes 153.
  if (!interactable) c = Darken(c, 0.7f).WithAlpha(static_cast<unsigned char>(c.a * 0.6f));
  else if (pressed_) c = Darken(c, 0.82f);
  target_->SetColor(c);
}

void Button::OnPointerDown(const PointerEvent&) {
  if (!interactable || pressed_) return;
  pressed_ = true;
  // Remembered per press, so a button resting at scale 2 shrinks to 1.88 by default and returns to
  // 2.
  restScale_ = node().localScale();
  node().SetLocalScale(restScale_ * pressScale);
  ApplyTint();
}

void Button::Release() {
  if (!pressed_) return;
  pressed_ = false;
  // Only undo our own shrink: a tween may have set another scale since.
  if (node().localScale() == restScale_ * pressScale) node().SetLocalScale(restScale_);
  ApplyTint();
}

void Button::OnPointerUp(const PointerEvent&, bool) { Release(); }

void Button::OnPointerClick(const PointerEvent&) {
  if (interactable) onClick.Invoke();
}

void Button::Click() {
  if (interactable && IsActiveAndEnabled()) onClick.Invoke();
}

// A button hidden while held would otherwise come back shrunk and dark.
void Button::OnDisable() { Release(); }

void Button::LateUpdate() {
  // interactable is a plain public field, so changes to it are noticed by comparing once per
  // frame.
  if (shownInteractable_ != interactable) {
    shownInteractable_ = interactable;
    if (!interactable) Release();
    ApplyTint();
  }
}

}  // namespace kelvra
