#pragma once
#include <cstdint>

#include "engine/core/Component.h"

namespace kelvra {

class Node;

// A weak reference to a node that can never resolve to a later node built at the same address:
// every node owns a slot of one table, and a slot's generation grows each time its node dies.
// Default-constructed, or once its node is gone, Get() returns nullptr.
class NodeHandle {
 public:
  NodeHandle() = default;
  Node* Get() const;
  bool Alive() const { return Get() != nullptr; }
  explicit operator bool() const { return Alive(); }
  bool operator==(const NodeHandle&) const = default;
  std::uint32_t slot() const { return slot_; }
  std::uint32_t generation() const { return generation_; }

 private:
  friend class Node;
  NodeHandle(std::uint32_t slot, std::uint32_t generation) : slot_(slot), generation_(generation) {}
  std::uint32_t slot_ = 0;        // 0: no node
  std::uint32_t generation_ = 0;
};

NodeHandle HandleOf(const Component& component);   // the handle of the component's node

// A weak reference to a component (a piece, a square): valid while the node that owns it lives.
// Components live exactly as long as their node, so the node's handle decides.
template <typename T>
class Ref {
 public:
  Ref() = default;
  Ref(T* component) {  // NOLINT(google-explicit-constructor): taking a reference is the usual intent
    if (component && component->attached()) {
      node_ = HandleOf(*component);
      ptr_ = component;
    }
  }
  T* Get() const { return node_.Get() ? ptr_ : nullptr; }
  T* operator->() const { return Get(); }
  explicit operator bool() const { return Get() != nullptr; }
  NodeHandle handle() const { return node_; }

 private:
  NodeHandle node_;
  T* ptr_ = nullptr;
};

}  // namespace kelvra
