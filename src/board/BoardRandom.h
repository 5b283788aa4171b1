#pragma once
#include <array>
#include <cstdint>

namespace KelvraMatch {

// The seed a level's board is dealt from when the program runs with a fixed seed (--seed, the
// play bot): the level and the game type mixed in, so every level gets boards of its own.
inline std::uint64_t BoardSeed(std::uint64_t programSeed, int level, bool tournament) {
  return programSeed * 1000003ull + static_cast<std::uint64_t>(level) * 2 + (tournament ? 1 : 0);
}

// What a random value of the board is for. Each purpose draws from its own stream.
enum class RandomUse : std::uint32_t {
  Refill = 1,     // colours of new pieces
  TimeBonus,      // which new pieces carry five seconds (time levels)
  Ingredient,     // when a new piece is an ingredient (collect levels)
  Flower,         // the pieces flowers turn striped, and the stripe direction
  Growth,         // growing blocks spreading
  Bombs,          // the pieces that become bombs
  Boost,          // pre-level boosts (striped pieces, the colour mix)
  Flight,         // how fast a collected piece flies to its goal icon (the next move waits for it)
  Count
};

// The board's random source: one stream per purpose and move, seeded from the level's seed, the
// move number and the purpose. So the board after every move depends on the level, the seed and
// the chains played only, never on when a draw happens (frame rate, a slow frame, an effect that
// drew a number for its looks). Looks (explosion angles, debris) use the engine's source instead.
class BoardRandom {
 public:
  void Seed(std::uint64_t levelSeed);
  // The move whose streams are drawn from now (the level's move counter).
  void SetMove(int move) { move_ = move; }
  // Integer in [minInclusive, maxExclusive); minInclusive for an empty range.
  int Range(RandomUse use, int minInclusive, int maxExclusive);
  std::uint64_t seed() const { return seed_; }

 private:
  struct Stream {
    int move = -1;
    std::uint64_t state = 0;
  };
  std::uint64_t Next(RandomUse use);
  std::uint64_t seed_ = 0;
  int move_ = 0;
  std::array<Stream, static_cast<std::size_t>(RandomUse::Count)> streams_{};
};

}  // namespace KelvraMatch
