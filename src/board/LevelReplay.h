#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "board/PlayLog.h"
#include "engine/core/Event.h"

namespace kelvra { class Engine; }

namespace KelvraMatch {

class LevelManager;

// How a play log ended when it was played again on a fresh board dealt from the attempt's seed.
struct ReplayVerdict {
  bool valid = false;       // the log was read and played to the level's end within its limits
  bool won = false;
  int score = 0;
  int stars = 0;
  int moves = 0;            // chains the board accepted
  // The level's length in game time, from the board's build to its end, as long as it took in
  // the game (paused time not counted): a result that reaches the server sooner after its attempt
  // began was not played.
  double gameSeconds = 0;
  double logSeconds = 0;    // the level clock of the log's last input
  std::string reason;       // why the log is not valid, in words a player can be shown
  std::string detail;       // the same for the server's log: which input, what was wrong
  // The log as the replayed level recorded it: the game's log, byte for byte, when the replay
  // took every input where the game did.
  std::string replayedLog;
};

struct ReplayLimits {
  double cpuSeconds = 0.5;  // a replay that takes longer than this (CPU time) is refused
};

// Plays a level headless (no window, no sound) from its level file text, the seed the server
// issued and the game's play log, and says how it ended. The board is dealt from the seed as it
// is (LevelManager::SetDealSeed), and the level runs on fixed frames of the log's rate, each input
// given in the frame its time names, as the game took it: the same level, seed and inputs end the
// same, to the point. Safe to call from several threads at once: each call has an engine and a
// board of its own on its thread; a thread that already runs an engine (the game, a test) has the
// replay run on a thread of its own meanwhile.
ReplayVerdict ReplayLevel(std::string_view levelText, bool tournament, std::uint64_t seed,
                          std::string_view playLog, const ReplayLimits& limits = {});

// Gives a level a play log's inputs, each in the frame of the level's clock that its time names:
// the headless replay's driver, and the game's when it shows a recorded run on the real board.
// The level must run on fixed frames of the log's rate. An input that finds the level unable to
// take it in its frame (a chain not on the board, a boost the level's state does not allow then,
// anything after the level ended) stops the run as refused: the game took it in that frame.
class PlayLogRunner {
 public:
  PlayLogRunner(LevelManager& level, PlayLog log);
  ~PlayLogRunner();
  PlayLogRunner(const PlayLogRunner&) = delete;
  PlayLogRunner& operator=(const PlayLogRunner&) = delete;

  // Chooses the log's pre-level boosts (as the start window does) and takes the level's input
  // from now on. With `buildBoard`, the board of the level prepared meanwhile is built in the
  // next frame, as the targets banner does when it closes.
  void Attach(kelvra::Engine& engine, bool buildBoard);
  bool refused() const { return !error_.empty(); }
  const std::string& error() const { return error_; }
  // Inputs not yet given to the level, and the level-clock time of the next one.
  bool InputsLeft() const { return next_ < log_.inputs().size(); }
  std::optional<std::int64_t> NextInputMs() const;
  const PlayLog& log() const { return log_; }
  // The level was destroyed first (a scene torn down as a whole): the runner leaves it alone.
  void LevelGone() { levelGone_ = true; }

 private:
  // At the start of a frame (a bought continue arrives there, with the server's reply), or in
  // the level's update (where it reads the pointer).
  void Feed(bool frameStart);
  bool Ready(const PlayInput& in) const;
  bool Apply(const PlayInput& in);
  void Refuse(std::string why);

  LevelManager& level_;
  PlayLog log_;
  std::size_t next_ = 0;
  bool buildBoard_ = false;
  bool levelGone_ = false;
  std::string error_;
  kelvra::Subscription poller_;
};

}  // namespace KelvraMatch
