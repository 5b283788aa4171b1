#include "engine/core/Random.h"

#include "engine/core/Distributions.h"

namespace kelvra {

std::mt19937_64& Random::Engine() {
  thread_local std::mt19937_64 engine{std::random_device{}()};   // one per thread, as the engine
  return engine;
}

void Random::Seed(std::uint64_t seed) { Engine().seed(seed); }

int Random::Range(int minInclusive, int maxExclusive) {
  if (maxExclusive <= minInclusive) return minInclusive;
  // Range(3, 7) passes 3 and 6. The subtraction cannot overflow, because maxExclusive is above
  // minInclusive here.
  return UniformInt(Engine(), minInclusive, maxExclusive - 1);
}

float Random::Range(float minInclusive, float maxInclusive) {
  if (maxInclusive <= minInclusive) return minInclusive;
  return minInclusive + (maxInclusive - minInclusive) * UniformUnitFloat(Engine());
}

float Random::Value() {
  return UniformUnitFloat(Engine());
}

}  // namespace kelvra
