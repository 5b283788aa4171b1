#pragma once
#include <string>
#include <string_view>

#include "engine/core/Behaviour.h"
#include "engine/core/Handle.h"
#include "engine/core/Math.h"
#include "engine/core/Singleton.h"
#include "engine/ui/Pointer.h"

namespace kelvra {

class Graphic;
class InputField;

// Routes the pointer and the keyboard to interface controls. Each frame it reads kelvra::Input,
// hit-tests graphics that have raycastTarget set (top-most first: reverse draw order, interface
// layers before the "Item" layer), delivers press, release and click (a click only when released
// over the control that was pressed), turns a press that moves into a drag for a scroll list, and
// keeps the keyboard focus (typing, Backspace, Return, Tab) on one input field.
//
// One lives on a persistent node "EventSystem" under the root; controls create it when they are
// created (Make), so a scene needs no wiring; a second one stays idle. Hit testing is also
// available without one.
class EventSystem : public Behaviour, public Singleton<EventSystem> {
 public:
  static constexpr float kDragThresholdPx = 14.0f;
  static constexpr const char* kWorldLayer = "Item";   // the board; interface layers come first

  EventSystem() : Singleton(KeepFirst{}) {}
  static EventSystem& Make();   // the live one (Instance()), or a new one on a persistent root node

  // Top-most raycast target under a point (inactive nodes, disabled graphics and points outside a
  // clipping scroll list do not count). With a layer, only graphics of that layer.
  static Graphic* TopGraphicAt(Vec2 canvasPos);
  static Graphic* TopGraphicAt(Vec2 canvasPos, std::string_view layer);
  static Node* TopHitAt(Vec2 canvasPos);
  static Node* TopHitAt(Vec2 canvasPos, std::string_view layer);
  // An interface graphic (any layer but "Item") is under the point / under the pointer now.
  static bool OverUi(Vec2 canvasPos);
  static bool PointerOverUi();

  // Mouse wheel, from the platform's event pump: notches > 0 scroll down the list under the point.
  // Delivered with the next frame's pointer handling.
  static constexpr float kWheelNotchPx = 60.0f;
  static void PushWheel(Vec2 canvasPos, float notches);

  // Keyboard focus.
  static InputField* Focused();
  static void SetFocus(InputField* field);   // nullptr: nobody (ends the edit of the old field)
  // The next interactable input field after `from` in draw order (wrapping), or nullptr.
  static InputField* NextField(InputField* from);

  // Node under the current press, if a press is under way (tests, scripts).
  Node* pressedNode() const { return pressedNode_.Get(); }
  bool dragging() const { return dragging_; }

 protected:
  void Update() override;

 private:
  void HandlePointer();
  void HandleKeyboard();
  void CancelPress(const PointerEvent& ev);

  NodeHandle pressedNode_;        // node holding the pressed handler
  NodeHandle dragNode_;           // node holding the drag handler for this press
  bool dragging_ = false;
  Vec2 pressPos_{}, lastPos_{};
};

}  // namespace kelvra
