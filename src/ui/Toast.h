#pragma once
#include <string>

#include "engine/core/Behaviour.h"

namespace kelvra {
class Node;
class Text;
}  // namespace kelvra

namespace KelvraMatch {

// A short confirmation that shows over a window for a moment and goes by itself ("Bought 3
// Bombs!"). It takes no touches, so the player can go on at once.
class Toast : public kelvra::Behaviour {
 public:
  static constexpr double kShownSec = 1.8;

  // A hidden banner `name` under parent, centred at height y (canvas pixels from the top).
  static Toast& Build(kelvra::Node& parent, const std::string& name, float y, int sortingOrder);

  void Show(const std::string& text);
  const std::string& text() const;
  bool IsShown() const;

 protected:
  void OnCreate() override;

 private:
  kelvra::Routine HideLater();
  kelvra::Node* banner_ = nullptr;
  kelvra::Text* label_ = nullptr;
  kelvra::RoutineHandle hide_;
};

}  // namespace KelvraMatch
