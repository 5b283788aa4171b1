#include "engine/core/Node.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/core/Behaviour.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"

namespace kelvra {
namespace {
// The handle table: slot i holds the node that owns it (nullptr while free) and its generation.
// Slot 0 is never used, so a default handle resolves to nothing. The table, as the rest of an
// engine's state, is per thread.
struct HandleSlot {
  Node* node = nullptr;
  std::uint32_t generation = 0;
};
std::vector<HandleSlot>& HandleSlots() {
  thread_local std::vector<HandleSlot> slots(1);
  return slots;
}
std::vector<std::uint32_t>& FreeSlots() {
  thread_local std::vector<std::uint32_t> free;
  return free;
}

thread_local int g_activationDepth = 0;
std::vector<Behaviour*>& PendingActivation() {
  thread_local std::vector<Behaviour*> pending;
  return pending;
}

const std::string kDefaultLayer = "Default";
}  // namespace

// ---- ActivationScope

ActivationScope::ActivationScope() { ++g_activationDepth; }

ActivationScope::~ActivationScope() {
  // Scopes nest through the counter, so an inner one ends here and leaves its queue to the
  // outermost.
  if (--g_activationDepth > 0) return;
  // Everything built inside the scope exists now: create all, then enable all.
  std::vector<Behaviour*> batch;
  batch.swap(PendingActivation());
  for (Behaviour* b : batch)
    if (b && b->attached() && b->node().ActiveInHierarchy() && !b->node().IsDestroying()) b->DoCreate();
  for (Behaviour* b : batch)
    if (b) b->RefreshActive();
}

bool ActivationScope::Deferring() { return g_activationDepth > 0; }

void ActivationScope::Queue(Behaviour* b) {
  auto& p = PendingActivation();
  // A behaviour queued again keeps its first place, so it appears once in the batch.
  if (std::find(p.begin(), p.end(), b) == p.end()) p.push_back(b);
}

void ActivationScope::Forget(Behaviour* b) {
  for (auto& p : PendingActivation())
    if (p == b) p = nullptr;
}

// ---- Node

Node* NodeHandle::Get() const {
  if (slot_ == 0) return nullptr;
  const auto& slots = HandleSlots();
  if (slot_ >= slots.size()) return nullptr;
  const HandleSlot& s = slots[slot_];
  // A handle made at generation 0 stops matching once its node dies and the slot moves to
  // generation 1, even if a new node already sits there.
  return s.generation == generation_ ? s.node : nullptr;
}

NodeHandle HandleOf(const Component& component) { return component.node().Handle(); }

Node::Node(std::string name) : name_(std::move(name)) {
  auto& slots = HandleSlots();
  auto& free = FreeSlots();
  // The table grows only when no freed slot is left, so its length is the highest number of nodes
  // alive at once, plus the unused slot 0.
  if (free.empty()) {
    slot_ = static_cast<std::uint32_t>(slots.size());
    slots.push_back({});
  } else {
    slot_ = free.back();
    free.pop_back();
  }
  slots[slot_].node = this;
  generation_ = slots[slot_].generation;
}

Node::~Node() {
  // Children first, then our components (behaviours unregister themselves).
  children_.clear();
  components_.clear();
  // Every handle to this node goes stale; the slot serves a later node under a new generation.
  HandleSlot& s = HandleSlots()[slot_];
  s.node = nullptr;
  ++s.generation;
  FreeSlots().push_back(slot_);
}

int Node::SiblingIndex() const {
  if (!parent_) return 0;
  const auto& s = parent_->children_;
  for (std::size_t i = 0; i < s.size(); ++i)
    if (s[i].get() == this) return static_cast<int>(i);
  return -1;
}

void Node::SetSiblingIndex(int index) {
  if (!parent_) return;
  auto& s = parent_->children_;
  auto it = std::find_if(s.begin(), s.end(), [&](auto& c) { return c.get() == this; });
  auto self = std::move(*it);
  // Taking the node out first means index counts among the remaining siblings: in A, B, C, moving
  // A to 1 gives B, A, C. The clamp makes an index that is too large mean last and a negative one
  // first.
  s.erase(it);
  index = std::clamp(index, 0, static_cast<int>(s.size()));
  s.insert(s.begin() + index, std::move(self));
  Engine::RequestRedraw();
}

std::string Node::Path() const {
  std::string p = parent_ ? parent_->Path() : std::string();
  return p + "/" + name_;
}

Node& Node::AddChild(std::string name) { return AddChild(std::make_unique<Node>(std::move(name))); }

Node& Node::AddChild(std::unique_ptr<Node> child) {
  // Taken before the move below, after which child is empty.
  Node& ref = *child;
  child->parent_ = this;
  children_.push_back(std::move(child));
  Engine::RequestRedraw();
  if (ref.ActiveInHierarchy()) ref.RefreshActiveRecursive();
  return ref;
}

std::unique_ptr<Node> Node::DetachChild(Node* child) {
  auto it = std::find_if(children_.begin(), children_.end(), [&](auto& c) { return c.get() == child; });
  if (it == children_.end()) return nullptr;
  auto owned = std::move(*it);
  children_.erase(it);
  owned->parent_ = nullptr;
  return owned;
}

void Node::SetParent(Node& newParent) {
  // A node without a parent isn't owned by the tree, so there is no unique_ptr to hand over.
  if (&newParent == parent_ || !parent_) return;
  for (Node* p = &newParent; p; p = p->parent_)
    if (p == this) return;  // would make a cycle
  auto owned = parent_->DetachChild(this);
  // AddChild appends, so the node ends up last among its new siblings.
  newParent.AddChild(std::move(owned));
}

// Compares names from the last segment backwards while climbing the parents: for "A/B" this node
// must be named B and its parent A. An empty suffix matches any node.
bool Node::PathEndsWith(std::string_view suffix) const {
  const Node* n = this;
  while (!suffix.empty()) {
    if (!n) return false;
    const auto slash = suffix.rfind('/');
    const std::string_view last = slash == std::string_view::npos ? suffix : suffix.substr(slash + 1);
    if (n->name_ != last) return false;
    suffix = slash == std::string_view::npos ? std::string_view{} : suffix.substr(0, slash);
    n = n->parent_;
  }
  return true;
}

// Tests each child before searching below it, so the first match in tree order wins. This node
// itself isn't a candidate, but the leading segments of the suffix may match it or nodes above it.
Node* Node::FindAnywhere(std::string_view suffix) {
  for (auto& c : children_) {
    if (c->PathEndsWith(suffix)) return c.get();
    if (Node* n = c->FindAnywhere(suffix)) return n;
  }
  return nullptr;
}

Node* Node::Find(std::string_view path) {
  if (path.starts_with("**/")) return FindAnywhere(path.substr(3));
  Node* n = this;
  while (!path.empty() && n) {
    const auto slash = path.find('/');
    const std::string_view seg = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    // Empty segments are skipped, so "/A//B" means "A/B", and an empty path returns this node.
    if (seg.empty()) continue;
    Node* next = nullptr;
    // The first child of that name is taken without backtracking: if it lacks the next segment, a
    // later sibling of the same name isn't tried.
    for (auto& c : n->children_)
      if (c->name_ == seg) {
        next = c.get();
        break;
      }
    n = next;
  }
  return n;
}

Node& Node::Get(std::string_view path) {
  if (Node* n = Find(path)) return *n;
  Log::Write("node not found: \"" + std::string(path) + "\" (relative to \"" + Path() + "\")");
  std::abort();
}

// Links are set directly rather than through AddChild and AttachComponent, so no activation runs
// while the copy is half built. Components whose Clone returns null are left out, and the copy has
// a handle slot of its own.
std::unique_ptr<Node> Node::CloneTree() const {
  auto copy = std::make_unique<Node>(name_);
  copy->active_ = active_;
  copy->position_ = position_;
  copy->scale_ = scale_;
  copy->rotationDeg_ = rotationDeg_;
  copy->size_ = size_;
  copy->depth_ = depth_;
  copy->sortingOrder_ = sortingOrder_;
  copy->layer_ = layer_;
  for (auto& c : components_)
    if (auto cc = c->Clone()) {
      cc->node_ = copy.get();
      copy->components_.push_back(std::move(cc));
    }
  for (auto& ch : children_) {
    auto cc = ch->CloneTree();
    cc->parent_ = copy.get();
    copy->children_.push_back(std::move(cc));
  }
  return copy;
}

Node& Node::Instantiate(Node& parent) const {
  // Must live until AddChild has returned, so that queued behaviours start only once the whole
  // copy hangs under parent.
  ActivationScope scope;
  return parent.AddChild(CloneTree());
}

bool Node::ActiveInHierarchy() const {
  for (const Node* n = this; n; n = n->parent_)
    if (!n->active_) return false;
  return true;
}

void Node::SetActive(bool active) {
  if (active_ == active) return;
  active_ = active;
  Engine::RequestRedraw();
  // Below an inactive ancestor the effective state stays inactive whatever this flag says, so
  // there is nothing to deliver.
  if (!parent_ || parent_->ActiveInHierarchy()) RefreshActiveRecursive();
}

void Node::RefreshActiveRecursive() {
  for (auto& c : components_)
    if (auto* b = dynamic_cast<Behaviour*>(c.get())) b->RefreshActive();
  // Children may be added or removed by the callbacks above; walk by index.
  for (std::size_t i = 0; i < children_.size(); ++i) children_[i]->RefreshActiveRecursive();
}

void Node::AttachComponent(std::unique_ptr<Component> c) {
  c->node_ = this;
  Component* raw = c.get();
  components_.push_back(std::move(c));
  Engine::RequestRedraw();
  if (auto* b = dynamic_cast<Behaviour*>(raw)) b->RefreshActive();
}

void Node::Destroy() {
  // The flag stays set, so repeated calls queue the node once.
  if (destroying_) return;
  destroying_ = true;
  Engine::Instance().QueueDestroy(this);
}

// Goes through the last child first and each child before its parent, while the subtree is still
// linked; DestroyNow detaches it only afterwards.
void Node::DeliverDisableAndDestroy() {
  for (auto it = children_.rbegin(); it != children_.rend(); ++it) (*it)->DeliverDisableAndDestroy();
  for (auto& c : components_)
    if (auto* b = dynamic_cast<Behaviour*>(c.get())) b->DoDestroy();
}

void Node::DestroyNow() {
  destroying_ = true;
  DeliverDisableAndDestroy();
  Engine::RequestRedraw();
  // Nothing may use this node after the block, as owned deletes it on leaving. A node without a
  // parent gets its callbacks but isn't deleted here.
  if (parent_) {
    auto owned = parent_->DetachChild(this);  // deleted here
  }
}

// ---- transform

void Node::SetLocalPosition(Vec2 p) {
  if (p == position_) return;
  position_ = p;
  Engine::RequestRedraw();
}
void Node::SetLocalScale(Vec2 s) {
  if (s == scale_) return;
  scale_ = s;
  Engine::RequestRedraw();
}
void Node::SetRotation(float degrees) {
  if (degrees == rotationDeg_) return;
  rotationDeg_ = degrees;
  Engine::RequestRedraw();
}
void Node::SetSize(Vec2 s) {
  if (s == size_) return;
  size_ = s;
  Engine::RequestRedraw();
}
void Node::SetSortingOrder(std::optional<int> order) {
  sortingOrder_ = order;
  Engine::RequestRedraw();
}

// The nearest order set on the way up wins. An explicit 0 counts as set and hides the parent's
// order.
int Node::EffectiveSortingOrder() const {
  for (const Node* n = this; n; n = n->parent_)
    if (n->sortingOrder_) return *n->sortingOrder_;
  return 0;
}

const std::string& Node::layer() const {
  for (const Node* n = this; n; n = n->parent_)
    if (!n->layer_.empty()) return n->layer_;
  return kDefaultLayer;
}

Vec2 Node::WorldScale() const {
  return parent_ ? parent_->WorldScale() * scale_ : scale_;
}

float Node::WorldRotation() const { return (parent_ ? parent_->WorldRotation() : 0.0f) + rotationDeg_; }

Vec2 Node::LocalToWorld(Vec2 local) const {
  // Scales, then rotates, then moves: for a root at (100, 0) with scale 2 and rotation 90, (10, 0)
  // becomes (20, 0), then about (0, 20), then (100, 20).
  return WorldPosition() + (local * WorldScale()).Rotated(WorldRotation());
}

// Calls back into the parent's LocalToWorld, and the recursion ends at the node without a parent.
Vec2 Node::WorldPosition() const { return parent_ ? parent_->LocalToWorld(position_) : position_; }

Vec2 Node::WorldToLocal(Vec2 world) const {
  // Undoes the steps of LocalToWorld in reverse order: move, rotation, scale.
  const Vec2 d = (world - WorldPosition()).Rotated(-WorldRotation());
  const Vec2 s = WorldScale();
  // An axis scaled to zero can't be inverted, so it gives 0 instead of a division by zero.
  return {s.x != 0 ? d.x / s.x : 0, s.y != 0 ? d.y / s.y : 0};
}

void Node::SetWorldPosition(Vec2 p) { SetLocalPosition(parent_ ? parent_->WorldToLocal(p) : p); }

Rect Node::WorldRect() const {
  const Vec2 s = WorldScale();
  // A mirrored node has a negative scale, and Rect::Contains would never match a negative size:
  // size (50, 20) at scale (2, -1) gives 100 by 20. Rotation isn't taken into account.
  return Rect::FromCenter(WorldPosition(), {size_.x * std::fabs(s.x), size_.y * std::fabs(s.y)});
}

}  // namespace kelvra
