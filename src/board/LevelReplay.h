#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace KelvraMatch {

// How a play log ended when it was played again on a fresh board dealt from the attempt's seed.
struct ReplayVerdict {
  bool valid = false;       // the log was read and played to the level's end within its limits
  bool won = false;
  int score = 0;
  int stars = 0;
  int moves = 0;            // moves made (chains released and move-limit boosts)
  double gameSeconds = 0;   // the game clock at the level's end
  std::string reason;       // why the log is not valid, in words a player can be shown
};

struct ReplayLimits {
  double cpuSeconds = 0.5;  // a replay that takes longer than this is refused
};

// Plays a level headless (no window, no sound) from its level file text, the seed the server
// issued and the game's play log, and says how it ended. Safe to call from several threads at
// once: each call has a board of its own.
ReplayVerdict ReplayLevel(std::string_view levelText, bool tournament, std::uint64_t seed,
                          std::string_view playLog, const ReplayLimits& limits = {});

}  // namespace KelvraMatch
