#pragma once
#include <memory>

namespace kelvra {

class Node;

// Something attached to a node: data (a graphic, a collider) or code (a Behaviour).
class Component {
 public:
  virtual ~Component() = default;
  Node& node() const { return *node_; }
  bool attached() const { return node_ != nullptr; }
  // Copy used when a template node tree is instantiated. Components that cannot be copied return
  // nullptr and are left out of the copy (KELVRA_CLONEABLE gives the copy-constructor version).
  virtual std::unique_ptr<Component> Clone() const { return nullptr; }

 protected:
  Component() = default;
  Component(const Component&) = default;
  Component& operator=(const Component&) = default;

 private:
  friend class Node;
  Node* node_ = nullptr;
};

#define KELVRA_CLONEABLE(Type) \
  std::unique_ptr<::kelvra::Component> Clone() const override { return std::make_unique<Type>(*this); }

}  // namespace kelvra
