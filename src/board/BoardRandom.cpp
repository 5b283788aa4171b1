#include "board/BoardRandom.h"

namespace KelvraMatch {

namespace {
// SplitMix64: a good 64-bit mix, also a full-period generator when its state steps by the constant.
std::uint64_t Mix(std::uint64_t z) {
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}
constexpr std::uint64_t kStep = 0x9E3779B97F4A7C15ull;
}  // namespace

void BoardRandom::Seed(std::uint64_t levelSeed) {
  seed_ = levelSeed;
  move_ = 0;
  streams_ = {};
}

std::uint64_t BoardRandom::Next(RandomUse use) {
  Stream& s = streams_[static_cast<std::size_t>(use)];
  if (s.move != move_) {
    // A fresh stream for this purpose and move.
    s.move = move_;
    s.state = Mix(seed_ ^ Mix(static_cast<std::uint64_t>(move_) * 0x100000001B3ull + static_cast<std::uint64_t>(use)));
  }
  s.state += kStep;
  return Mix(s.state);
}

int BoardRandom::Range(RandomUse use, int minInclusive, int maxExclusive) {
  if (maxExclusive <= minInclusive) return minInclusive;
  const auto span = static_cast<std::uint64_t>(static_cast<std::int64_t>(maxExclusive) - minInclusive);
  // Multiply-shift: no modulo bias worth the name for spans this small.
  const auto r = static_cast<std::uint64_t>((static_cast<unsigned __int128>(Next(use)) * span) >> 64);
  return minInclusive + static_cast<int>(r);
}

}  // namespace KelvraMatch
