#pragma once
#include "engine/core/Math.h"

namespace kelvra {

struct PointerEvent {
  Vec2 position;       // canvas pixels, now
  Vec2 pressPosition;  // where the press began
  Vec2 delta;          // movement since the last event (drags)
};

// Implemented by controls that react to presses (Button, Toggle, InputField). The EventSystem finds
// the handler on the hit node or its nearest ancestor that has one.
class PointerHandler {
 public:
  virtual ~PointerHandler() = default;
  // False lets the press go to the next handler up the tree (a disabled component).
  virtual bool AcceptsPointer() const = 0;
  virtual void OnPointerDown(const PointerEvent&) {}
  // The press ended: released anywhere, or taken over by a drag (cancelled = true).
  virtual void OnPointerUp(const PointerEvent&, bool /*cancelled*/) {}
  // Released over the same control that was pressed.
  virtual void OnPointerClick(const PointerEvent&) {}
};

// Implemented by things that scroll when dragged (ScrollList). A press that moves further than the
// drag threshold stops being a click and becomes a drag of the nearest drag handler above the hit.
class DragHandler {
 public:
  virtual ~DragHandler() = default;
  virtual bool AcceptsDrag() const = 0;
  virtual void OnBeginDrag(const PointerEvent&) {}
  virtual void OnDrag(const PointerEvent&) {}
  virtual void OnEndDrag(const PointerEvent&) {}
  // Mouse wheel over it: positive deltaPx scrolls the content up (towards later items).
  virtual void OnScroll(float /*deltaPx*/) {}
};

}  // namespace kelvra
