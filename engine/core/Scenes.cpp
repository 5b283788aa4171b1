#include "engine/core/Scenes.h"

#include "engine/core/Log.h"
#include "engine/core/Node.h"

namespace kelvra {

void Scenes::Register(const std::string& name, Builder build) { builders_[name] = std::move(build); }

bool Scenes::IsRegistered(const std::string& name) { return builders_.count(name) > 0; }

void Scenes::Load(const std::string& name) {
  if (!IsRegistered(name)) {
    Log::Write("scene not registered: \"" + name + "\"");
    return;
  }
  pending_ = name;
}

Event<const std::string&>& Scenes::Loaded() {
  thread_local Event<const std::string&> loaded;
  return loaded;
}

void Scenes::Clear() {
  builders_.clear();
  active_.clear();
  pending_.clear();
}

void Scenes::ApplyPending(Node& root) {
  if (pending_.empty()) return;
  // Emptied before any node code runs, so a Load made during teardown or building is kept for the
  // next ApplyPending.
  const std::string name = std::exchange(pending_, {});
  // Old scene out: every root child that does not persist, last first.
  std::vector<Node*> doomed;
  for (auto& c : root.children())
    if (!c->persistent()) doomed.push_back(c.get());
  for (auto it = doomed.rbegin(); it != doomed.rend(); ++it) (*it)->DestroyNow();
  active_ = name;
  {
    ActivationScope scope;
    builders_[name](root);
  }
  Loaded().Invoke(name);
}

}  // namespace kelvra
