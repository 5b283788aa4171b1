#include "engine/ui/ScrollList.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Node.h"
#include "engine/core/Time.h"
#include "engine/ui/EventSystem.h"

namespace kelvra {
namespace {

// Nested clipping lists restore their parent's rectangle.
std::vector<Rect>& ClipStack() {
  static thread_local std::vector<Rect> stack;
  return stack;
}

Rect Intersect(const Rect& a, const Rect& b) {
  const float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  const float x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
  return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

}  // namespace

void RectClip::Draw(Renderer& renderer, const DrawContext& ctx) {
  auto& stack = ClipStack();
  // An inner list draws only where it overlaps the outer one. RectClipEnd must pop each rectangle
  // pushed here, or later nodes stay clipped.
  const Rect r = stack.empty() ? ctx.rect : Intersect(stack.back(), ctx.rect);
  stack.push_back(r);
  renderer.SetClip(&r);
}

void RectClipEnd::Draw(Renderer& renderer, const DrawContext&) {
  auto& stack = ClipStack();
  if (!stack.empty()) stack.pop_back();
  renderer.SetClip(stack.empty() ? nullptr : &stack.back());
}

ScrollList& ScrollList::Create(Node& parent, const std::string& name, Vec2 center, Vec2 size) {
  Node& view = parent.AddChild(name);
  view.SetLocalPosition(center);
  view.SetSize(size);
  // A transparent raycast target, so a drag on the gaps between items still scrolls.
  struct Catcher : Graphic {
    void Draw(Renderer&, const DrawContext&) override {}
  };
  view.AddComponent<Catcher>().raycastTarget = true;
  view.AddComponent<RectClip>();
  Node& content = view.AddChild("Content");
  content.SetSize(size);
  view.AddChild("ClipEnd").AddComponent<RectClipEnd>();
  return view.AddComponent<ScrollList>();
}

void ScrollList::OnCreate() {
  content_ = node().Find("Content");
  if (!content_) content_ = &node().AddChild("Content");
  EventSystem::Make();
  Relayout();
}

Node& ScrollList::AddItem(const std::string& name, Vec2 size) {
  Node& item = content_->AddChild(name);
  item.SetSize(size);
  Relayout();
  return item;
}

std::size_t ScrollList::LayoutSignature() const {
  // Spacing, padding and the viewport's height are not in the hash, so call Relayout after
  // changing them.
  std::size_t h = content_->ChildCount();
  for (auto& c : content_->children()) {
    h = h * 31 + (c->activeSelf() && !c->IsDestroying() ? 1 : 0);
    h = h * 31 + std::hash<float>{}(c->size().y * c->localScale().y);
  }
  return h;
}

void ScrollList::Relayout() {
  if (!content_) return;
  const float viewH = node().size().y;
  // Positions are centres, measured from the viewport's middle. With a height of 400, padding and
  // spacing 16 and two items of 100, the centres are -200 + 16 + 50 = -134 and -18, and the
  // content is 248 high.
  float y = -viewH / 2 + paddingTopPx;
  bool first = true;
  for (auto& c : content_->children()) {
    if (!c->activeSelf() || c->IsDestroying()) continue;
    if (!first) y += spacingPx;
    first = false;
    const float h = c->size().y * std::fabs(c->localScale().y);
    c->SetLocalPosition({c->localPosition().x, y + h / 2});
    y += h;
  }
  contentHeight_ = first ? 0 : (y + viewH / 2) + paddingBottomPx;
  signature_ = LayoutSignature();
  // Clamps the old offset again, since the content may be shorter now.
  SetScrollOffset(offset_);
}

float ScrollList::MaxScroll() const { return std::max(0.0f, contentHeight_ - node().size().y); }

void ScrollList::SetScrollOffset(float offsetPx) {
  offset_ = std::clamp(offsetPx, 0.0f, MaxScroll());
  ApplyOffset();
}

void ScrollList::ApplyOffset() {
  if (content_) content_->SetLocalPosition({0, -offset_});
}

void ScrollList::LateUpdate() {
  if (content_ && LayoutSignature() != signature_) Relayout();
  // The end of the clipping must stay the last child, after anything added to the viewport.
  const std::size_t n = node().ChildCount();
  if (n > 1 && !node().Child(n - 1)->GetComponent<RectClipEnd>())
    for (auto& c : node().children())
      if (c->GetComponent<RectClipEnd>()) {
        c->SetSiblingIndex(static_cast<int>(n - 1));
        // Stop here: the move reorders the children this loop is walking.
        break;
      }
}

void ScrollList::OnScroll(float deltaPx) {
  if (glide_) StopRoutine(glide_);
  glide_ = {};
  velocity_ = 0;
  if (itemStepPx > 0 && deltaPx != 0) {
    // A notch moves by at least one whole item, from the item the list rests nearest.
    const float steps = std::max(1.0f, std::round(std::fabs(deltaPx) / itemStepPx));
    const float base = std::round(offset_ / itemStepPx) * itemStepPx;
    SetScrollOffset(base + (deltaPx > 0 ? steps : -steps) * itemStepPx);
    return;
  }
  SetScrollOffset(offset_ + deltaPx);
}

float ScrollList::PageStep() const {
  const float viewH = node().size().y;
  if (itemStepPx <= 0) return viewH;
  return std::max(1.0f, std::floor((viewH + 0.5f) / itemStepPx)) * itemStepPx;
}

bool ScrollList::ScrollPages(int pages) {
  const float before = offset_;
  if (glide_) StopRoutine(glide_);
  glide_ = {};
  velocity_ = 0;
  SetScrollOffset(offset_ + static_cast<float>(pages) * PageStep());
  return offset_ != before;
}

void ScrollList::OnBeginDrag(const PointerEvent&) {
  dragging_ = true;
  velocity_ = 0;
  if (glide_) StopRoutine(glide_);
  glide_ = {};
}

void ScrollList::OnDrag(const PointerEvent& ev) {
  const float before = offset_;
  SetScrollOffset(offset_ - ev.delta.y);
  // Smoothed drag speed, for the glide after release.
  const float dt = std::max(Time::UnscaledDelta(), 1e-3f);
  // Measured after clamping, so pulling against an end counts as no speed. 12 px in 1/60 s is 720
  // px/s, which lifts a velocity of 0 to 432.
  const float v = (offset_ - before) / dt;
  velocity_ = velocity_ * 0.4f + v * 0.6f;
}

void ScrollList::OnEndDrag(const PointerEvent&) {
  dragging_ = false;
  if (std::fabs(velocity_) > 20) glide_ = StartRoutine(Glide());
  else velocity_ = 0;
}

Routine ScrollList::Glide() {
  while (std::fabs(velocity_) > 10) {
    co_await NextFrame();
    const float dt = Time::UnscaledDelta();
    const float before = offset_;
    SetScrollOffset(offset_ + velocity_ * dt);
    if (offset_ == before) break;  // reached an end
    // At the default 4 per second, a speed of 1000 falls to about 368 after 0.25 s, however the
    // frames divide that time.
    velocity_ *= std::exp(-decelerationPerSec * dt);
  }
  velocity_ = 0;
}

}  // namespace kelvra
