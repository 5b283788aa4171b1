#include "engine/core/Random.h"

namespace kelvra {

std::mt19937_64& Random::Engine() {
  static std::mt19937_64 engine{std::random_device{}()};
  return engine;
}

void Random::Seed(std::uint64_t seed) { Engine().seed(seed); }

int Random::Range(int minInclusive, int maxExclusive) {
  if (maxExclusive <= minInclusive) return minInclusive;
  std::uniform_int_distribution<int> d(minInclusive, maxExclusive - 1);
  return d(Engine());
}

float Random::Range(float minInclusive, float maxInclusive) {
  if (maxInclusive <= minInclusive) return minInclusive;
  std::uniform_real_distribution<float> d(minInclusive, maxInclusive);
  return d(Engine());
}

float Random::Value() {
  std::uniform_real_distribution<float> d(0.0f, 1.0f);
  float v = d(Engine());
  return v >= 1.0f ? 0.0f : v;
}

}  // namespace kelvra
