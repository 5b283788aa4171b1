#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>

#include "ChainPlanner.h"

namespace kelvra {
class Engine;
class HeadlessRenderer;
}

namespace KelvraMatch {

class LevelManager;

// How one run of a level ended.
struct BotRunResult {
  bool won = false;
  int stars = 0;          // stars of a won run (0 on a loss)
  int movesUsed = 0;      // chains the level accepted
  std::uint64_t boardSeed = 0;   // the seed the board was dealt from (what a replay is given)
  std::string playLog;    // the level's play log (its text form)
  int score = 0;
  double gameSec = 0;     // game time from the scene load to the end
  std::string ending;     // "win", "lose", "bomb", or why the run could not finish
};

// Plays levels headless to their end: the real "game" or "tournament" scene on an engine stepped
// with a fixed frame time, chains drawn through the input path one square centre per frame.
// Owns the engine of the run; one BotRunner exists at a time.
class BotRunner {
 public:
  struct Options {
    // The frame length of the engine's fixed frames. A play log names its frame rate, and a
    // replay steps it: 1/16, 1/32, 1/64 (the game's) or 1/128 of a second.
    double frameSec = 1.0 / 32.0;
    double maxGameSec = 1200.0;   // a run that takes longer is stopped and reported as stuck
    // The next level of the same kind is played in the scene of the last one, as a player goes
    // back to the map and picks another level, instead of a scene built anew (the board starts
    // alike either way).
    bool keepScene = true;
    ChainPlanner::Options planner;
    // Receives a trace line per move and per state change (the --verbose output).
    std::function<void(const std::string&)> trace;
  };

  explicit BotRunner(Options options);
  ~BotRunner();
  BotRunner(const BotRunner&) = delete;
  BotRunner& operator=(const BotRunner&) = delete;

  // Seeds the game's random source with `seed` and plays the level once. The board is dealt from
  // BoardSeed(seed, level, tournament), or from `boardSeed` as it is when given (an attempt's).
  BotRunResult Play(bool tournament, int level, std::uint64_t seed,
                    std::optional<std::uint64_t> boardSeed = std::nullopt);

  std::uint64_t framesStepped() const { return frames_; }

 private:
  struct Run;
  void NewPlayer();
  void StartAfresh();
  void LoadLevelScene(bool tournament, int level, std::uint64_t seed);
  // The last run's scene made ready for the next level; false when it cannot be kept.
  bool ReuseScene(bool tournament, int level, std::uint64_t seed);
  // Notes the level's state; true when the run is over (won, lost, or it cannot go on).
  bool Ended(const LevelManager& level, Run& run, double elapsed);
  std::string WaitNote(const LevelManager& level, double elapsed) const;
  // Sends the next point of the chain being drawn, or waits for the board to take it, or plans
  // the next chain once the board has settled; false when the board keeps refusing chains.
  bool Drive(const LevelManager& level, Run& run, double elapsed);
  void PlanChain(const LevelManager& level, Run& run, double elapsed);
  void Step();
  void Trace(const std::string& line) const;

  Options options_;
  std::unique_ptr<kelvra::HeadlessRenderer> renderer_;
  std::unique_ptr<kelvra::Engine> engine_;
  ChainPlanner planner_;
  std::uint64_t frames_ = 0;
  std::string sceneKind_;   // "game" or "tournament": the scene loaded now, "" for none
};

}  // namespace KelvraMatch
