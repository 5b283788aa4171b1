#pragma once
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/Event.h"
#include "engine/ui/Pointer.h"

namespace kelvra {

class Toggle;

// Toggles of one group: at most one is on. With allowSwitchOff false (the default) tapping the one
// that is on keeps it on.
class ToggleGroup : public Behaviour {
 public:
  bool allowSwitchOff = false;
  const std::vector<Toggle*>& toggles() const { return toggles_; }
  Toggle* ActiveToggle() const;

 protected:
  void OnDestroy() override;

 private:
  friend class Toggle;
  void Add(Toggle* t);
  void Remove(Toggle* t);
  void TurnOthersOff(Toggle* on);
  std::vector<Toggle*> toggles_;
};

// An on/off control. Tapping it flips isOn (within its group's rule) and raises onValueChanged with
// the new state. `checkmark` (optional) is shown while on.
class Toggle : public Behaviour, public PointerHandler {
 public:
  bool interactable = true;
  Node* checkmark = nullptr;
  Event<bool> onValueChanged;

  bool isOn() const { return isOn_; }
  // Sets the state; notify = false changes it silently (restoring saved settings).
  void SetIsOn(bool on, bool notify = true);
  void SetGroup(ToggleGroup* group);
  ToggleGroup* group() const { return group_; }

  bool AcceptsPointer() const override { return IsActiveAndEnabled(); }
  void OnPointerClick(const PointerEvent&) override;

 protected:
  void OnCreate() override;
  void OnDestroy() override;

 private:
  friend class ToggleGroup;
  void ShowState();
  bool isOn_ = false;
  ToggleGroup* group_ = nullptr;
};

}  // namespace kelvra
