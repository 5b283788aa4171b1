#pragma once
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/core/Math.h"

namespace kelvra {

class Behaviour;

// An object of the scene tree: a name, an active flag, a transform, ordered children and owned
// components. Positions are relative to the parent (canvas pixels for the interface, any unit under
// a scaled world root; y grows downwards unless the root scales y by a negative factor).
//
// Structural changes are safe at any time: Destroy() is applied at the end of the frame; adding a
// child to an active parent delivers OnCreate/OnEnable to its behaviours at once, or at the end of
// the enclosing ActivationScope (scene loads and template copies use one, so a whole subtree exists
// before any of its behaviours runs).
class Node {
 public:
  explicit Node(std::string name = "Node");
  ~Node();
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;

  // ---- identity and hierarchy
  const std::string& name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  Node* parent() const { return parent_; }
  const std::vector<std::unique_ptr<Node>>& children() const { return children_; }
  std::size_t ChildCount() const { return children_.size(); }
  Node* Child(std::size_t index) const { return index < children_.size() ? children_[index].get() : nullptr; }
  int SiblingIndex() const;
  void SetSiblingIndex(int index);     // move among siblings (draw order among equals)
  std::string Path() const;            // "/Root/MainFrame/Panel", for messages

  Node& AddChild(std::string name);
  Node& AddChild(std::unique_ptr<Node> child);
  // Moves this node under another parent, keeping its local transform.
  void SetParent(Node& newParent);

  // Child path lookup: "MainFrame/LeaderboardList". A path starting with "**/" finds the first
  // node anywhere below whose path ends with the rest. Inactive nodes are found too.
  Node* Find(std::string_view path);
  // Like Find, but a missing node is a programming error: logs the path and aborts.
  Node& Get(std::string_view path);

  // Deep copy of this node tree (name, flags, transforms, cloneable components) under parent.
  Node& Instantiate(Node& parent) const;

  // ---- active state
  bool activeSelf() const { return active_; }
  bool ActiveInHierarchy() const;
  void SetActive(bool active);

  // ---- lifetime
  void Destroy();                      // at the end of the frame, with its whole subtree
  bool IsDestroying() const { return destroying_; }
  void SetPersistent(bool persistent) { persistent_ = persistent; }  // survives scene changes
  bool persistent() const { return persistent_; }
  // A reference that resolves to nothing once this node is gone (never to a later node built at
  // the same address).
  NodeHandle Handle() const { return NodeHandle(slot_, generation_); }

  // ---- transform
  Vec2 localPosition() const { return position_; }
  void SetLocalPosition(Vec2 p);
  Vec2 localScale() const { return scale_; }
  void SetLocalScale(Vec2 s);
  void SetLocalScale(float s) { SetLocalScale(Vec2{s, s}); }
  float rotation() const { return rotationDeg_; }     // degrees, clockwise on screen
  void SetRotation(float degrees);
  Vec2 size() const { return size_; }                 // width and height (interface rectangles)
  void SetSize(Vec2 s);
  float depth() const { return depth_; }              // z, kept for world-space objects
  void SetDepth(float z) { depth_ = z; }

  Vec2 WorldPosition() const;
  void SetWorldPosition(Vec2 p);
  Vec2 WorldScale() const;
  float WorldRotation() const;
  Vec2 LocalToWorld(Vec2 local) const;   // a point in this node's space to root space
  Vec2 WorldToLocal(Vec2 world) const;
  // The node's rectangle (size × |scale|, centred on its position) in root space.
  Rect WorldRect() const;

  // Draw order: a node with its own sorting order starts a new layer above lower orders; others
  // inherit their parent's. Equal orders draw in tree order.
  std::optional<int> sortingOrder() const { return sortingOrder_; }
  void SetSortingOrder(std::optional<int> order);
  int EffectiveSortingOrder() const;
  // Input layer for hit testing ("Default", "Item", ...); inherited when empty.
  const std::string& layer() const;
  void SetLayer(std::string layer) { layer_ = std::move(layer); }

  // ---- components
  template <typename T, typename... Args>
  T& AddComponent(Args&&... args) {
    static_assert(std::is_base_of_v<Component, T>, "AddComponent<T>: T must derive from Component");
    auto c = std::make_unique<T>(std::forward<Args>(args)...);
    T& ref = *c;
    AttachComponent(std::move(c));
    return ref;
  }
  template <typename T>
  T* GetComponent() const {
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
  }
  template <typename T>
  std::vector<T*> GetComponents() const {
    std::vector<T*> out;
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    return out;
  }
  template <typename T>
  T* GetComponentInChildren(bool includeInactive = false) const {
    if (auto* t = GetComponent<T>()) return t;
    for (auto& ch : children_) {
      if (!includeInactive && !ch->active_) continue;
      if (auto* t = ch->GetComponentInChildren<T>(includeInactive)) return t;
    }
    return nullptr;
  }
  template <typename T>
  void GetComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const {
    for (auto* t : GetComponents<T>()) out.push_back(t);
    for (auto& ch : children_)
      if (includeInactive || ch->active_) ch->GetComponentsInChildren<T>(out, includeInactive);
  }
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

 private:
  friend class Engine;
  friend class Scenes;
  void AttachComponent(std::unique_ptr<Component> c);
  void RefreshActiveRecursive();
  void DestroyNow();                     // lifecycle callbacks, then removal (children first)
  void DeliverDisableAndDestroy();
  std::unique_ptr<Node> DetachChild(Node* child);
  std::unique_ptr<Node> CloneTree() const;
  Node* FindAnywhere(std::string_view suffix);
  bool PathEndsWith(std::string_view suffix) const;

  std::string name_;
  Node* parent_ = nullptr;
  std::vector<std::unique_ptr<Node>> children_;
  std::vector<std::unique_ptr<Component>> components_;
  bool active_ = true;
  bool persistent_ = false;
  bool destroying_ = false;
  Vec2 position_{};
  Vec2 scale_{1, 1};
  float rotationDeg_ = 0;
  Vec2 size_{};
  float depth_ = 0;
  std::optional<int> sortingOrder_;
  std::string layer_;
  std::uint32_t slot_ = 0;
  std::uint32_t generation_ = 0;
};

// While one lives, behaviours of newly attached or activated nodes wait; when the outermost scope
// ends, they all get OnCreate (in order) and then OnEnable.
class ActivationScope {
 public:
  ActivationScope();
  ~ActivationScope();
  ActivationScope(const ActivationScope&) = delete;
  ActivationScope& operator=(const ActivationScope&) = delete;
  static bool Deferring();
  static void Queue(Behaviour* b);
  static void Forget(Behaviour* b);
};

}  // namespace kelvra
