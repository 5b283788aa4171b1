#pragma once
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Routine.h"

namespace kelvra {

// A component with code. Lifecycle, driven by the engine (one order, written once in Engine/Node):
//   OnCreate   once, when the node is first active in the hierarchy (after its whole scene or
//              template subtree exists, so Find works here)
//   OnEnable   each time it becomes active and enabled
//   Start      once, before its first Update
//   FixedUpdate every physics step (Time::kFixedStepSec of game time)
//   Update, LateUpdate  every frame while active and enabled
//   OnDisable  each time it stops being active or enabled (its routines are stopped first)
//   OnDestroy  once, when it is destroyed (if OnCreate ran)
class Behaviour : public Component {
 public:
  Behaviour();
  ~Behaviour() override;
  Behaviour(const Behaviour&);
  Behaviour& operator=(const Behaviour&) = delete;

  bool enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  // Enabled and on a node that is active in the hierarchy.
  bool IsActiveAndEnabled() const;

  RoutineHandle StartRoutine(Routine routine);
  void StopRoutine(RoutineHandle handle) { routines_.Stop(handle); }
  void StopAllRoutines() { routines_.KillAll(); }
  bool IsRoutineRunning(RoutineHandle handle) const { return routines_.IsRunning(handle); }
  RoutineRunner& routines() { return routines_; }

  // The per-frame passes, for SetPassWanted.
  enum class Pass : std::uint8_t { FixedUpdate = 1, Update = 2, LateUpdate = 4 };

 protected:
  // Takes this behaviour out of a pass while it has nothing to do there, and back in when it has
  // (an idle piece skips Update until something animates it). Passes are wanted by default.
  void SetPassWanted(Pass pass, bool wanted);

  virtual void OnCreate() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  // The defaults note that the behaviour has no work in that pass, so the engine stops visiting it
  // there (a frame costs what moves, not what exists). An override must not call them.
  virtual void FixedUpdate() { unusedPasses_ |= kFixedPass; }
  virtual void Update() { unusedPasses_ |= kUpdatePass; }
  virtual void LateUpdate() { unusedPasses_ |= kLatePass; }
  virtual void OnDisable() {}
  virtual void OnDestroy() {}

 private:
  friend class Engine;
  friend class Node;
  friend class ActivationScope;
  // Called by Node when the active state of the hierarchy may have changed.
  void RefreshActive();
  void DoCreate();
  void DoDestroy();
  void SetRunning(bool running);

  static constexpr std::uint8_t kFixedPass = 1, kUpdatePass = 2, kLatePass = 4;

  RoutineRunner routines_;
  std::uint64_t seq_ = 0;          // registration order: every pass visits behaviours in this order
  std::uint8_t unusedPasses_ = 0;  // passes whose default (empty) method was found to run
  std::uint8_t idlePasses_ = 0;    // passes left through SetPassWanted
  bool enabled_ = true;
  bool created_ = false;
  bool started_ = false;
  bool running_ = false;   // OnEnable delivered, OnDisable not yet
  bool destroyed_ = false;
};

}  // namespace kelvra
