#include "engine/ui/EventSystem.h"

#include <utility>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Input.h"
#include "engine/core/Node.h"
#include "engine/gfx/RenderScene.h"
#include "engine/ui/InputField.h"
#include "engine/ui/ScrollList.h"

namespace kelvra {
namespace {

// Focus lives outside the instance so fields can be focused before the event system exists.
// Per thread, as the engine is.
thread_local InputField* g_focus = nullptr;
thread_local NodeHandle g_focusNode;

// Wheel movement waiting for the next frame.
thread_local float g_wheelNotches = 0;
thread_local Vec2 g_wheelPos{};

// The handle tells whether the field's node still exists, so g_focus is not followed once that
// node is gone.
bool FocusAlive() {
  Node* n = g_focusNode.Get();
  return g_focus && n && !n->IsDestroying();
}

// Inside every clipping rectangle of its ancestors (scroll lists hide what lies outside them).
bool InsideClips(const Node& node, Vec2 p) {
  for (const Node* n = &node; n; n = n->parent())
    if (auto* clip = n->GetComponent<RectClip>(); clip && clip->enabled() && !n->WorldRect().Contains(p)) return false;
  return true;
}

// The topmost raycast target under p in a draw list, of the layers asked for.
Graphic* TopIn(const std::vector<DrawItem>& list, Vec2 p, bool wantLayer, std::string_view layer, bool interfaceOnly,
               bool worldOnly) {
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    Graphic* g = it->graphic;
    if (!g->raycastTarget) continue;
    const Node& n = g->node();
    const std::string& l = n.layer();
    if (wantLayer && l != layer) continue;
    if (interfaceOnly && l == EventSystem::kWorldLayer) continue;
    if (worldOnly && l != EventSystem::kWorldLayer) continue;
    if (g->RaycastHit(p) && InsideClips(n, p)) return g;
  }
  return nullptr;
}

// Runs search over the scene's draw list (collected once, into a buffer of this thread's).
template <typename Search>
Graphic* SearchDrawList(Search&& search) {
  if (!Engine::TryInstance()) return nullptr;
  static thread_local std::vector<DrawItem> items;
  std::vector<DrawItem> list;
  list.swap(items);
  CollectDrawList(Engine::Instance().Root(), list);
  Graphic* hit = search(list);
  list.swap(items);
  return hit;
}

Graphic* TopGraphic(Vec2 p, bool wantLayer, std::string_view layer, bool interfaceOnly, bool worldOnly) {
  return SearchDrawList(
      [&](const std::vector<DrawItem>& list) { return TopIn(list, p, wantLayer, layer, interfaceOnly, worldOnly); });
}

// Climbs from the hit node to the nearest node with a component that accepts the event, so a touch
// on a button's label can reach the button. A handler that declines is passed over; both results
// are null when none accepts.
template <typename T, typename Pred>
std::pair<Node*, T*> FindUp(Node* from, Pred accepts) {
  for (Node* n = from; n; n = n->parent())
    for (auto& c : n->components())
      if (auto* h = dynamic_cast<T*>(c.get()); h && accepts(*h)) return {n, h};
  return {nullptr, nullptr};
}

PointerHandler* HandlerOn(Node* node) {
  if (!node || node->IsDestroying() || !node->ActiveInHierarchy()) return nullptr;
  for (auto& c : node->components())
    if (auto* h = dynamic_cast<PointerHandler*>(c.get()); h && h->AcceptsPointer()) return h;
  return nullptr;
}

DragHandler* DragOn(Node* node) {
  if (!node || node->IsDestroying() || !node->ActiveInHierarchy()) return nullptr;
  for (auto& c : node->components())
    if (auto* h = dynamic_cast<DragHandler*>(c.get()); h && h->AcceptsDrag()) return h;
  return nullptr;
}

}  // namespace

EventSystem& EventSystem::Make() {
  if (EventSystem* live = TryInstance()) return *live;
  Node& root = Engine::Instance().Root();
  Node* host = root.Find("EventSystem");
  if (!host) {
    host = &root.AddChild("EventSystem");
    host->SetPersistent(true);
  }
  if (auto* es = host->GetComponent<EventSystem>()) return *es;
  return host->AddComponent<EventSystem>();
}

Graphic* EventSystem::TopGraphicAt(Vec2 p) {
  // Interface first: a window over the board takes the touch.
  return SearchDrawList([&](const std::vector<DrawItem>& list) {
    if (Graphic* g = TopIn(list, p, false, {}, true, false)) return g;
    return TopIn(list, p, false, {}, false, true);
  });
}

Graphic* EventSystem::TopGraphicAt(Vec2 p, std::string_view layer) { return TopGraphic(p, true, layer, false, false); }

Node* EventSystem::TopHitAt(Vec2 p) {
  Graphic* g = TopGraphicAt(p);
  return g ? &g->node() : nullptr;
}

Node* EventSystem::TopHitAt(Vec2 p, std::string_view layer) {
  Graphic* g = TopGraphicAt(p, layer);
  return g ? &g->node() : nullptr;
}

bool EventSystem::OverUi(Vec2 p) { return TopGraphic(p, false, {}, true, false) != nullptr; }
bool EventSystem::PointerOverUi() { return OverUi(Input::PointerPosition()); }

// Pushes before a frame add up and the last position wins: two of 1 notch are delivered as 2 * 60
// = 120 px.
void EventSystem::PushWheel(Vec2 canvasPos, float notches) {
  g_wheelPos = canvasPos;
  g_wheelNotches += notches;
}

InputField* EventSystem::Focused() { return FocusAlive() ? g_focus : nullptr; }

void EventSystem::SetFocus(InputField* field) {
  InputField* old = Focused();
  if (old == field) return;
  // Focus is cleared before OnFocusLost, so the onEndEdit listeners it calls already see no
  // focused field.
  g_focus = nullptr;
  g_focusNode = {};
  if (old) old->OnFocusLost();
  if (field && field->attached()) {
    g_focus = field;
    g_focusNode = field->node().Handle();
    field->OnFocusGained();
  }
}

InputField* EventSystem::NextField(InputField* from) {
  if (!Engine::TryInstance()) return nullptr;
  std::vector<InputField*> fields;
  for (auto& item : CollectDrawList(Engine::Instance().Root()))
    if (auto* f = dynamic_cast<InputField*>(item.graphic); f && f->interactable) fields.push_back(f);
  if (fields.empty()) return nullptr;
  for (std::size_t i = 0; i < fields.size(); ++i)
    if (fields[i] == from) return fields[(i + 1) % fields.size()];
  return fields.front();
}

void EventSystem::Update() {
  if (TryInstance() != this) return;  // a second event system stays idle
  HandlePointer();
  HandleKeyboard();
}

void EventSystem::CancelPress(const PointerEvent& ev) {
  if (auto* h = HandlerOn(pressedNode_.Get())) h->OnPointerUp(ev, true);
  pressedNode_ = {};
}

// The blocks for press, move and release run in this order, so a press and release reported in the
// same frame still go through down, up and click.
void EventSystem::HandlePointer() {
  const Vec2 pos = Input::PointerPosition();
  if (g_wheelNotches != 0) {
    const float notches = std::exchange(g_wheelNotches, 0.0f);
    auto [node, handler] = FindUp<DragHandler>(TopHitAt(g_wheelPos), [](DragHandler& h) { return h.AcceptsDrag(); });
    if (handler) handler->OnScroll(notches * kWheelNotchPx);
  }
  if (Input::PointerDown()) {
    pressPos_ = lastPos_ = pos;
    dragging_ = false;
    pressedNode_ = dragNode_ = {};
    Node* hit = TopHitAt(pos);
    auto [pNode, handler] = FindUp<PointerHandler>(hit, [](PointerHandler& h) { return h.AcceptsPointer(); });
    auto [dNode, drag] = FindUp<DragHandler>(hit, [](DragHandler& h) { return h.AcceptsDrag(); });
    pressedNode_ = pNode ? pNode->Handle() : NodeHandle{};
    dragNode_ = dNode ? dNode->Handle() : NodeHandle{};
    // A press anywhere but on the focused field ends its edit.
    InputField* focused = Focused();
    // Done before OnPointerDown, so the old field's onEndEdit is raised before the new control
    // reacts.
    if (focused && (!pNode || pNode != &focused->node())) SetFocus(nullptr);
    if (handler) handler->OnPointerDown({pos, pressPos_, {}});
  }

  if (Input::PointerHeld() || Input::PointerUp()) {
    const PointerEvent ev{pos, pressPos_, pos - lastPos_};
    // The distance is measured from the press point and must exceed the threshold: 14 px is still
    // a tap, 15 px starts a drag. The pressed control is cancelled before OnBeginDrag, so it gets
    // its up call but no click.
    if (!dragging_ && dragNode_ && Vec2::Distance(pos, pressPos_) > kDragThresholdPx) {
      if (auto* d = DragOn(dragNode_.Get())) {
        CancelPress(ev);
        dragging_ = true;
        d->OnBeginDrag(ev);
      } else {
        dragNode_ = {};
      }
    }
    // In the frame a drag begins, OnDrag can follow OnBeginDrag with the same event, whose delta
    // covers the move since the last frame, not since the press.
    if (dragging_ && pos != lastPos_)
      if (auto* d = DragOn(dragNode_.Get())) d->OnDrag(ev);
    lastPos_ = pos;
  }

  if (Input::PointerUp()) {
    const PointerEvent ev{pos, pressPos_, {}};
    if (dragging_) {
      if (auto* d = DragOn(dragNode_.Get())) d->OnEndDrag(ev);
    } else if (auto* h = HandlerOn(pressedNode_.Get())) {
      Node* pressed = pressedNode_.Get();
      h->OnPointerUp(ev, false);
      // A click only when released over the control that was pressed.
      Node* hit = TopHitAt(pos);
      auto [releaseNode, releaseHandler] =
          FindUp<PointerHandler>(hit, [](PointerHandler& x) { return x.AcceptsPointer(); });
      // The handler is looked up again after OnPointerUp, so a control that stopped accepting
      // input in that call gets no click.
      if (releaseNode == pressed && releaseHandler == HandlerOn(pressed)) releaseHandler->OnPointerClick(ev);
    }
    pressedNode_ = dragNode_ = {};
    dragging_ = false;
  }
}

void EventSystem::HandleKeyboard() {
  InputField* field = Focused();
  if (!field) return;
  if (Input::KeyDown(Key::Tab)) {
    InputField* next = NextField(field);
    if (next && next != field) {
      SetFocus(next);
      // Returning here keeps this frame's typed text out of both fields.
      return;
    }
  }
  field->HandleTyping(Input::Text(), Input::KeyDown(Key::Backspace), Input::KeyDown(Key::Return));
}

}  // namespace kelvra
