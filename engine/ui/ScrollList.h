#pragma once
#include "engine/core/Behaviour.h"
#include "engine/gfx/Graphic.h"
#include "engine/ui/Pointer.h"

namespace kelvra {

// Limits drawing of everything below its node to the node's rectangle, until the matching
// RectClipEnd (on the last child) restores the previous limit. Hit testing skips points outside.
class RectClip : public Graphic {
 public:
  KELVRA_CLONEABLE(RectClip)
  void Draw(Renderer& renderer, const DrawContext& ctx) override;
  std::size_t ContentKey() const override { return 1; }
  bool SetsDrawState() const override { return true; }
};
class RectClipEnd : public Graphic {
 public:
  KELVRA_CLONEABLE(RectClipEnd)
  void Draw(Renderer& renderer, const DrawContext& ctx) override;
  std::size_t ContentKey() const override { return 1; }
  bool SetsDrawState() const override { return true; }
};

// A vertical list on a viewport node: the child "Content" holds the items, stacked from the top
// (spacing and padding in canvas pixels) in the order of the children; inactive items take no
// room. Drag to scroll, with inertia after release; the offset is clamped to the content, so the
// list never scrolls past its first or last item. Drawing and touches are clipped to the viewport.
// Build it with ScrollList::Create, or put the component on a node with a "Content" child.
class ScrollList : public Behaviour, public DragHandler {
 public:
  float spacingPx = 16;
  float paddingTopPx = 16;
  float paddingBottomPx = 16;
  float decelerationPerSec = 4.0f;   // inertia: velocity shrinks by e^-k per second
  // Above 0: the pitch of the items (height and spacing). The wheel then moves by whole items and
  // the list rests on them, so no item is shown cut in half at rest.
  float itemStepPx = 0;

  static ScrollList& Create(Node& parent, const std::string& name, Vec2 center, Vec2 size);

  Node* content() const { return content_; }
  // Adds an item node at the end of the content.
  Node& AddItem(const std::string& name, Vec2 size);

  float scrollOffset() const { return offset_; }     // 0: the top item is at the top
  float MaxScroll() const;
  void SetScrollOffset(float offsetPx);              // clamped to [0, MaxScroll]
  void ScrollToTop() { SetScrollOffset(0); }
  // The height of the items that fit the viewport whole (the viewport's height without itemStepPx).
  float PageStep() const;
  // One viewport of whole items down (pages > 0) or up; false when the list is at that end.
  bool ScrollPages(int pages);
  float velocity() const { return velocity_; }
  float contentHeight() const { return contentHeight_; }
  // Places the items again (done by itself every frame when items change).
  void Relayout();

  bool AcceptsDrag() const override { return IsActiveAndEnabled(); }
  void OnBeginDrag(const PointerEvent&) override;
  void OnDrag(const PointerEvent& ev) override;
  void OnEndDrag(const PointerEvent&) override;
  void OnScroll(float deltaPx) override;

 protected:
  void OnCreate() override;
  void LateUpdate() override;

 private:
  Routine Glide();
  std::size_t LayoutSignature() const;
  void ApplyOffset();
  Node* content_ = nullptr;
  float offset_ = 0;
  float velocity_ = 0;      // offset pixels per second
  float contentHeight_ = 0;
  std::size_t signature_ = 0;
  bool dragging_ = false;
  RoutineHandle glide_;
};

}  // namespace kelvra
