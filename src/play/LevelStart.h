#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "online/Connection.h"

namespace KelvraMatch {

class LevelManager;

// Starts the level a level scene is to play (the open campaign level, or the tournament's next
// one): the server opens an attempt at it first (named with its file's digest), the board is
// dealt from the attempt's seed, and the won level is saved with the attempt and its play log,
// which the server replays before it believes the result. A refusal is shown to the player and
// the level does not start. Without a signed-in player (a development start) the level starts
// at once, unverified. The day's challenge (the "daily" scene) is a campaign level started with
// the day's attempt (everyone's board of the day) and saved to the day's ranking, not the map.
class LevelStart {
 public:
  LevelStart() = delete;

  static void Begin(LevelManager& level);

  // The attempt the level being played was dealt from, when the server opened one for it.
  struct Attempt {
    std::string id;
    bool tournament = false;
    int level = 0;
    bool daily = false;
  };
  static const std::optional<Attempt>& Current() { return current_; }
  static void Forget() { current_.reset(); }
  // An attempt has been asked for and its answer is not in yet.
  static bool Opening() { return opening_; }

  // The day's challenge being played: its day and level. Set while the "daily" scene lives.
  struct Daily {
    std::string day;
    int level = 0;
  };
  static inline std::optional<Daily> daily;
  // With the day's challenge being played, saves its win (the attempt, the score and the log)
  // and hands the server's answer to onSaved; false when no challenge is being played.
  static bool SaveDailyWin(Connection::ResultCallback onSaved);

 private:
  static inline std::optional<Attempt> current_;
  static inline bool opening_ = false;
};

}  // namespace KelvraMatch
