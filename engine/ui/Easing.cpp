/*
 * Evaluates easing curves by writing each family only as its "in" form and deriving "out" and
 * "in-out" from it by mirroring. Evaluate splits the enum value into family and kind by
 * arithmetic, and the name functions use the same value as a table index, so the order of Ease
 * matters to both.
 */
#include "engine/ui/Easing.h"

#include <cmath>

namespace kelvra {
namespace {

constexpr float kPi = 3.14159265358979f;

// Four parabolas with the same steepness, each shifted to its own centre and raised so that
// neighbours meet. For t = 0.5 the second applies: t becomes about -0.045 and the result is
// 0.765625.
float OutBounce(float t) {
  constexpr float n = 7.5625f, d = 2.75f;
  if (t < 1 / d) return n * t * t;
  if (t < 2 / d) {
    t -= 1.5f / d;
    return n * t * t + 0.75f;
  }
  if (t < 2.5f / d) {
    t -= 2.25f / d;
    return n * t * t + 0.9375f;
  }
  t -= 2.625f / d;
  return n * t * t + 0.984375f;
}

// In, out and in-out from one "in" curve.
template <typename F>
float Out(F in, float t) { return 1 - in(1 - t); }
// Both halves meet at 0.5. With the quadratic curve, t = 0.75 gives 1 - 0.25 / 2 = 0.875.
template <typename F>
float InOut(F in, float t) { return t < 0.5f ? in(2 * t) / 2 : 1 - in(2 - 2 * t) / 2; }

float Pow(float t, int n) {
  float r = 1;
  for (int i = 0; i < n; ++i) r *= t;
  return r;
}

// Must keep the order of Ease, since the index is cast to the enum and back.
constexpr std::string_view kNames[] = {
    "Linear",
    "InQuad", "OutQuad", "InOutQuad",
    "InCubic", "OutCubic", "InOutCubic",
    "InQuart", "OutQuart", "InOutQuart",
    "InQuint", "OutQuint", "InOutQuint",
    "InSine", "OutSine", "InOutSine",
    "InExpo", "OutExpo", "InOutExpo",
    "InCirc", "OutCirc", "InOutCirc",
    "InBack", "OutBack", "InOutBack",
    "InElastic", "OutElastic", "InOutElastic",
    "InBounce", "OutBounce", "InOutBounce",
};

}  // namespace

float Evaluate(Ease ease, float t) {
  if (!(t > 0)) return 0;  // also catches NaN
  if (t >= 1) return 1;
  const int index = static_cast<int>(ease);
  // Has to return before the split below, as Linear is 0 and belongs to no family. OutCubic, for
  // example, is 5, giving family 1 and kind 1.
  if (ease == Ease::Linear) return t;
  // Families of three (In, Out, InOut) starting at InQuad.
  const int family = (index - 1) / 3, kind = (index - 1) % 3;
  auto in = [family](float x) -> float {
    switch (family) {
      case 0: return Pow(x, 2);
      case 1: return Pow(x, 3);
      case 2: return Pow(x, 4);
      case 3: return Pow(x, 5);
      case 4: return 1 - std::cos(x * kPi / 2);
      // The power alone gives 2^-10 at 0, not 0, so the start is set explicitly.
      case 5: return x <= 0 ? 0 : std::pow(2.0f, 10 * x - 10);
      case 6: return 1 - std::sqrt(std::fmax(0.0f, 1 - x * x));
      case 7: {
        constexpr float c1 = 1.70158f, c3 = c1 + 1;
        return c3 * x * x * x - c1 * x * x;
      }
      case 8: {
        if (x <= 0) return 0;
        if (x >= 1) return 1;
        constexpr float c4 = 2 * kPi / 3;
        return -std::pow(2.0f, 10 * x - 10) * std::sin((x * 10 - 10.75f) * c4);
      }
      // Bounce is written as its "out" form, so "in" is the mirror here and Out mirrors it back.
      default: return 1 - OutBounce(1 - x);
    }
  };
  switch (kind) {
    case 0: return in(t);
    case 1: return Out(in, t);
    default: return InOut(in, t);
  }
}

bool EaseFromName(std::string_view name, Ease& out) {
  for (std::size_t i = 0; i < std::size(kNames); ++i)
    if (kNames[i] == name) {
      out = static_cast<Ease>(i);
      return true;
    }
  // The output is overwritten on failure too, so a caller's preset default does not survive an
  // unknown name.
  out = Ease::Linear;
  return false;
}

std::string_view EaseName(Ease ease) {
  const auto i = static_cast<std::size_t>(ease);
  // A negative enum value becomes a huge index in the cast and so also falls back to "Linear".
  return i < std::size(kNames) ? kNames[i] : "Linear";
}

}  // namespace kelvra
