#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "board/PlayLog.h"
#include "engine/core/Behaviour.h"

namespace KelvraMatch {

class LevelManager;

// How a play log ended when it was played again on a fresh board dealt from the attempt's seed.
struct ReplayVerdict {
  bool valid = false;       // the log was read and played to the level's end within its limits
  bool won = false;
  int score = 0;
  int stars = 0;
  int moves = 0;            // chains the board accepted
  // The level's length in game time as replayed: from the board's build to the end, with every
  // input at its time or, when the board was still busy then, as soon as it took input again.
  // The replay's frames are at least as fine as a game's, so this is about as long as the level
  // took in the game (paused time not counted); a result that reaches the server sooner after its
  // attempt began was not played.
  double gameSeconds = 0;
  double logSeconds = 0;    // the level clock of the log's last input
  std::string reason;       // why the log is not valid, in words a player can be shown
  std::string detail;       // the same for the server's log: which input, what was wrong
};

struct ReplayLimits {
  double cpuSeconds = 0.5;  // a replay that takes longer than this (CPU time) is refused
};

// Plays a level headless (no window, no sound) from its level file text, the seed the server
// issued and the game's play log, and says how it ended. The board is dealt from the seed as it
// is (LevelManager::SetDealSeed). Safe to call from several threads at once: each call has an
// engine and a board of its own on its thread; a thread that already runs an engine (the game,
// a test) has the replay run on a thread of its own meanwhile.
ReplayVerdict ReplayLevel(std::string_view levelText, bool tournament, std::uint64_t seed,
                          std::string_view playLog, const ReplayLimits& limits = {});

// Feeds a play log's inputs to a level as the level's clock reaches their times: the headless
// replay's driver, and the game's when it shows a recorded run on the real board. An input that
// finds the board busy waits until it takes input again (the game's frames and the replay's do
// not fall alike); one that the board does not take, or that comes after the level ended, stops
// the run as refused.
class PlayLogRunner : public kelvra::Behaviour {
 public:
  PlayLogRunner(LevelManager& level, PlayLog log);

  // The log's pre-level boosts, chosen as the start window does (call before the level starts).
  void ChoosePreLevelBoosts();
  bool refused() const { return !error_.empty(); }
  const std::string& error() const { return error_; }
  // Inputs not yet given to the level, and the level-clock time of the next one.
  bool InputsLeft() const { return next_ < log_.inputs().size(); }
  std::optional<std::int64_t> NextInputMs() const;
  const PlayLog& log() const { return log_; }

  // Gives the level every input whose time has come (Update calls it each frame).
  void Feed();

 protected:
  void Update() override { Feed(); }

 private:
  bool Ready(const PlayInput& in) const;
  bool Apply(const PlayInput& in);
  void Refuse(std::string why);

  LevelManager& level_;
  PlayLog log_;
  std::size_t next_ = 0;
  std::string error_;
};

}  // namespace KelvraMatch
