#include "engine/ui/Toggle.h"

#include <algorithm>

#include "engine/core/Node.h"
#include "engine/ui/EventSystem.h"

namespace kelvra {

Toggle* ToggleGroup::ActiveToggle() const {
  for (Toggle* t : toggles_)
    if (t->isOn()) return t;
  return nullptr;
}

void ToggleGroup::Add(Toggle* t) {
  if (std::find(toggles_.begin(), toggles_.end(), t) == toggles_.end()) toggles_.push_back(t);
}
void ToggleGroup::Remove(Toggle* t) { std::erase(toggles_, t); }

void ToggleGroup::TurnOthersOff(Toggle* on) {
  // Walks a copy, since a listener of onValueChanged may move toggles in or out of the group.
  for (Toggle* t : std::vector<Toggle*>(toggles_))
    if (t != on && t->isOn()) t->SetIsOn(false);
}

void ToggleGroup::OnDestroy() {
  for (Toggle* t : toggles_) t->group_ = nullptr;
  toggles_.clear();
}

void Toggle::OnCreate() {
  ShowState();
  EventSystem::Make();
}

void Toggle::OnDestroy() {
  if (group_) group_->Remove(this);
  group_ = nullptr;
}

void Toggle::SetGroup(ToggleGroup* group) {
  if (group_) group_->Remove(this);
  group_ = group;
  if (group_) {
    group_->Add(this);
    if (isOn_) group_->TurnOthersOff(this);
  }
}

void Toggle::ShowState() {
  if (checkmark) checkmark->SetActive(isOn_);
}

void Toggle::SetIsOn(bool on, bool notify) {
  if (on == isOn_) return;
  isOn_ = on;
  ShowState();
  if (on && group_) group_->TurnOthersOff(this);
  if (notify) onValueChanged.Invoke(on);
}

void Toggle::OnPointerClick(const PointerEvent&) {
  if (!interactable) return;
  if (isOn_ && group_ && !group_->allowSwitchOff) return;
  SetIsOn(!isOn_);
}

}  // namespace kelvra
