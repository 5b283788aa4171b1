#pragma once
#include <string_view>

namespace kelvra {

// The standard easing curves. Each maps progress t in [0, 1] to an eased value with f(0) = 0 and
// f(1) = 1 (back and elastic overshoot in between).
enum class Ease {
  Linear,
  InQuad, OutQuad, InOutQuad,
  InCubic, OutCubic, InOutCubic,
  InQuart, OutQuart, InOutQuart,
  InQuint, OutQuint, InOutQuint,
  InSine, OutSine, InOutSine,
  InExpo, OutExpo, InOutExpo,
  InCirc, OutCirc, InOutCirc,
  InBack, OutBack, InOutBack,
  InElastic, OutElastic, InOutElastic,
  InBounce, OutBounce, InOutBounce,
};

// Eased value of t (clamped to [0, 1]).
float Evaluate(Ease ease, float t);
// "InOutQuint" and the like; unknown names give Linear and false.
bool EaseFromName(std::string_view name, Ease& out);
std::string_view EaseName(Ease ease);

}  // namespace kelvra
