#pragma once
#include <functional>
#include <string_view>

#include "engine/core/Node.h"
#include "engine/ui/Button.h"

// Lookups and switches on the nodes of the menus, each safe with a missing node.
namespace KelvraMatch::menu {

inline kelvra::Node* FindIn(kelvra::Node* base, std::string_view path) { return base ? base->Find(path) : nullptr; }

template <typename T>
T* ComponentAt(kelvra::Node* base, std::string_view path) {
  kelvra::Node* n = FindIn(base, path);
  return n ? n->GetComponent<T>() : nullptr;
}

inline void SetShown(kelvra::Node* node, bool shown) {
  if (node) node->SetActive(shown);
}

inline bool Shown(const kelvra::Node* node) { return node && node->ActiveInHierarchy(); }

inline void Bind(kelvra::Button* button, std::function<void()> action) {
  if (button) button->onClick.ConnectForever(std::move(action));
}

}  // namespace KelvraMatch::menu
