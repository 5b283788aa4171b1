#include "engine/core/Behaviour.h"

#include "engine/core/Engine.h"
#include "engine/core/Node.h"

namespace kelvra {

Behaviour::Behaviour() { Engine::Instance().Register(this); }

// A copy (template instantiation) starts its own life: fresh flags, no routines.
Behaviour::Behaviour(const Behaviour& other) : Component(other), enabled_(other.enabled_) {
  Engine::Instance().Register(this);
}

Behaviour::~Behaviour() {
  ActivationScope::Forget(this);
  if (Engine::TryInstance()) Engine::Instance().Unregister(this);
}

bool Behaviour::IsActiveAndEnabled() const { return running_; }

void Behaviour::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  RefreshActive();
}

RoutineHandle Behaviour::StartRoutine(Routine routine) {
  // Like an inactive object, a disabled or hidden behaviour starts nothing; OnCreate may start
  // routines already (OnEnable follows at once).
  const bool mayRun = running_ || (enabled_ && !destroyed_ && attached() && node().ActiveInHierarchy());
  if (!mayRun) return {};
  Engine::RequestRedraw();
  const RoutineHandle handle = routines_.Start(std::move(routine));
  if (running_ && !routines_.Empty()) Engine::Instance().JoinRoutinePass(this);
  return handle;
}

void Behaviour::SetPassWanted(Pass pass, bool wanted) {
  const auto bit = static_cast<std::uint8_t>(pass);
  if (((idlePasses_ & bit) == 0) == wanted) return;
  idlePasses_ = static_cast<std::uint8_t>(wanted ? idlePasses_ & ~bit : idlePasses_ | bit);
  if (running_) Engine::Instance().SetPassMembership(this, bit, wanted);
}

// The one place where a behaviour starts or stops running; the engine's pass lists follow it.
void Behaviour::SetRunning(bool running) {
  running_ = running;
  if (running)
    Engine::Instance().JoinPasses(this);
  else
    Engine::Instance().LeavePasses(this);
}

void Behaviour::DoCreate() {
  if (created_ || destroyed_) return;
  created_ = true;
  OnCreate();
}

void Behaviour::RefreshActive() {
  if (destroyed_ || !attached()) return;
  if (ActivationScope::Deferring()) {
    ActivationScope::Queue(this);
    return;
  }
  const bool nodeActive = node().ActiveInHierarchy() && !node().IsDestroying();
  if (nodeActive && !created_) DoCreate();
  const bool should = enabled_ && !destroyed_ && node().ActiveInHierarchy();
  if (should && !running_) {
    SetRunning(true);
    OnEnable();
  } else if (!should && running_) {
    SetRunning(false);
    routines_.KillAll();
    OnDisable();
  }
}

void Behaviour::DoDestroy() {
  if (destroyed_) return;
  if (running_) {
    SetRunning(false);
    routines_.KillAll();
    OnDisable();
  }
  destroyed_ = true;
  routines_.KillAll();
  if (created_) OnDestroy();
}

}  // namespace kelvra
