#pragma once
#include <functional>
#include <map>
#include <string>

#include "engine/core/Event.h"

namespace kelvra {

class Node;

// Scenes by name. A scene is a function that builds its nodes under the root. Load() takes effect at
// the end of the current frame: every non-persistent node of the old scene is destroyed (their
// OnDisable/OnDestroy run), then the new scene is built inside an ActivationScope.
class Scenes {
 public:
  using Builder = std::function<void(Node& root)>;
  static void Register(const std::string& name, Builder build);
  static bool IsRegistered(const std::string& name);
  static void Load(const std::string& name);
  static const std::string& Active() { return active_; }
  static bool LoadPending() { return !pending_.empty(); }
  static Event<const std::string&>& Loaded();   // after a scene has been built
  static void Clear();                          // forget registrations (tests)

 private:
  friend class Engine;
  static void ApplyPending(Node& root);
  // Per thread, as the engine that loads them.
  static inline thread_local std::map<std::string, Builder> builders_;
  static inline thread_local std::string active_;
  static inline thread_local std::string pending_;
};

}  // namespace kelvra
