#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace KelvraMatch {

class LevelManager;

// Starts the level a level scene is to play (the open campaign level, or the tournament's next
// one): the server opens an attempt at it first (named with its file's digest), the board is
// dealt from the attempt's seed, and the won level is saved with the attempt and its play log,
// which the server replays before it believes the result. A refusal is shown to the player and
// the level does not start. Without a signed-in player (a development start) the level starts
// at once, unverified.
class LevelStart {
 public:
  LevelStart() = delete;

  static void Begin(LevelManager& level);

  // The attempt the level being played was dealt from, when the server opened one for it.
  struct Attempt {
    std::string id;
    bool tournament = false;
    int level = 0;
  };
  static const std::optional<Attempt>& Current() { return current_; }
  static void Forget() { current_.reset(); }

 private:
  static inline std::optional<Attempt> current_;
};

}  // namespace KelvraMatch
