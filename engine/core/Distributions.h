#pragma once
// Uniform draws from a random engine that give the same numbers under every standard library.
// The engines (std::mt19937, std::mt19937_64) are fixed by the standard, but its distributions
// are not: std::uniform_int_distribution gives other numbers with libc++ (the browser build)
// than with libstdc++. Everything that must replay from a seed draws through these.
#include <cstdint>
#include <limits>

namespace kelvra {

// 64 random bits: one draw of a 64-bit engine, two of a 32-bit one (high half first).
template <typename Engine>
std::uint64_t RandomBits64(Engine& engine) {
  static_assert(Engine::min() == 0, "a full-range engine");
  if constexpr (Engine::max() == std::numeric_limits<std::uint64_t>::max()) {
    return static_cast<std::uint64_t>(engine());
  } else {
    static_assert(Engine::max() == std::numeric_limits<std::uint32_t>::max(), "a 32- or 64-bit engine");
    const std::uint64_t high = static_cast<std::uint32_t>(engine());
    return (high << 32) | static_cast<std::uint32_t>(engine());
  }
}

// Integer in [0, bound), without bias (draws that fall in the incomplete last block are
// repeated); 0 when bound is 0.
template <typename Engine>
std::uint64_t UniformBelow(Engine& engine, std::uint64_t bound) {
  if (bound == 0) return 0;
  const std::uint64_t limit = std::numeric_limits<std::uint64_t>::max() - std::numeric_limits<std::uint64_t>::max() % bound;
  std::uint64_t bits;
  do bits = RandomBits64(engine);
  while (bits >= limit);
  return bits % bound;
}

// Integer in [lo, hi], both included; lo when hi < lo.
template <typename Engine>
int UniformInt(Engine& engine, int lo, int hi) {
  if (hi <= lo) return lo;
  const std::uint64_t span = static_cast<std::uint64_t>(static_cast<std::int64_t>(hi) - lo) + 1;
  return static_cast<int>(static_cast<std::int64_t>(lo) + static_cast<std::int64_t>(UniformBelow(engine, span)));
}

// Double in [0, 1) with 53 random bits.
template <typename Engine>
double UniformUnit(Engine& engine) {
  return static_cast<double>(RandomBits64(engine) >> 11) * 0x1.0p-53;
}

// Float in [0, 1) with 24 random bits.
template <typename Engine>
float UniformUnitFloat(Engine& engine) {
  return static_cast<float>(RandomBits64(engine) >> 40) * 0x1.0p-24f;
}

}  // namespace kelvra
