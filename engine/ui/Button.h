#pragma once
#include "engine/core/Behaviour.h"
#include "engine/core/Event.h"
#include "engine/gfx/Graphic.h"
#include "engine/ui/Pointer.h"

namespace kelvra {

// A pressable control on a node whose graphic (usually an Image with raycastTarget) takes the
// touch. While held it shrinks a little and darkens; a release over it raises onClick. When not
// interactable it ignores presses and is drawn faded. `onClick.Clear()` removes every handler.
class Button : public Behaviour, public PointerHandler {
 public:
  KELVRA_CLONEABLE(Button)
  Button() = default;
  Button(const Button& o) : Behaviour(o), PointerHandler(o), interactable(o.interactable), pressScale(o.pressScale) {}

  bool interactable = true;
  float pressScale = 0.94f;          // scale while held, relative to the resting scale
  Event<> onClick;

  // Runs the click as if the player had tapped the button (scripts, keyboard shortcuts).
  void Click();
  bool pressed() const { return pressed_; }

  bool AcceptsPointer() const override { return IsActiveAndEnabled(); }
  void OnPointerDown(const PointerEvent&) override;
  void OnPointerUp(const PointerEvent&, bool cancelled) override;
  void OnPointerClick(const PointerEvent&) override;

 protected:
  void OnCreate() override;
  void OnDisable() override;
  void LateUpdate() override;

 private:
  void ApplyTint();
  void Release();
  Graphic* target_ = nullptr;
  Color baseColor_ = Color::White();
  Vec2 restScale_{1, 1};
  bool pressed_ = false;
  bool shownInteractable_ = true;
};

}  // namespace kelvra
