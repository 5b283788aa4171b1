#pragma once
#include <optional>
#include <string>
#include <vector>

#include "common/BoostType.h"
#include "engine/core/Behaviour.h"
#include "engine/core/Singleton.h"
#include "engine/core/Event.h"
#include "engine/core/Handle.h"

namespace kelvra {
class Button;
class Image;
class Node;
class Text;
}  // namespace kelvra

namespace KelvraMatch {

class LevelManager;
class BoostRow;
class ResourcesUI;

// One boost shown with the level: its picture, the owned count (or a plus sign when none is
// owned) and a check mark when it is chosen as a pre-level boost. Tapping it arms the boost,
// chooses it for the next start, or opens the boost shop for that type.
//
// Children: "Icon", "Indicator/Count/Count" (text), "Indicator/Count/Check", "Indicator/Plus".
class BoostIcon : public kelvra::Behaviour {
 public:
  BoostType type = BoostType::None;
  bool check = false;  // chosen as a pre-level boost
  BoostRow* row = nullptr;

  void ActivateBoost();
  void UnCheckBoost();
  void InitBoost();
  void Check();
  void LockBoost();
  void UnLockBoost();
  int BoostCount() const;
  void OpenBoostShop(BoostType boosType);
  void ShowPlus(bool show);
  void UpdateBoostText();
  bool locked() const { return locked_; }

 protected:
  void OnCreate() override;
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

 private:
  kelvra::Image* icon_ = nullptr;
  kelvra::Node* indicator_ = nullptr;
  kelvra::Node* countBadge_ = nullptr;
  kelvra::Text* countText_ = nullptr;
  kelvra::Node* checkMark_ = nullptr;
  kelvra::Node* plus_ = nullptr;
  bool locked_ = false;
  kelvra::Subscription click_, skillChanged_;
};

// The row of boost icons of a level (`InGameBoosts`) and the armed boost: at most one is armed
// at a time, arming locks the other icons and disarming unlocks them all. The board plays the
// boost's effect on the tapped square; this row takes the boost from the inventory when the
// rules say so. Shown during a level and while the level's start window is open.
class BoostRow : public kelvra::Behaviour, public kelvra::Singleton<BoostRow> {
 public:
  std::vector<BoostIcon*> InGameBoosts;
  kelvra::Node* icons = nullptr;  // what is shown and hidden with the level
  ResourcesUI* mapBar = nullptr;  // the resources bar, shown on the map and hidden in a level

  static BoostRow& Build(kelvra::Node& parent);

  // The armed icon, or nullptr.
  BoostIcon* ActivatedBoost() const { return activated_; }
  // Arms (or with nullptr disarms) a boost: a disarm during play takes the armed boost from the
  // inventory; ExtraMoves and ExtraTime act at once and disarm.
  void SetActivatedBoost(BoostIcon* icon);
  // Disarms without taking anything (a second tap on the armed icon).
  void Disarm();
  void LockBoosts(const BoostIcon* except);
  void UnLockBoosts();
  LevelManager* Level() const;

 protected:
  void Update() override;

 private:
  BoostIcon* activated_ = nullptr;
  kelvra::NodeHandle startWindow_;  // the level's start window ("MenuPlay"), found once
  std::optional<bool> onMap_;             // the level state last seen, for the bar
};

}  // namespace KelvraMatch
