#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "board/LevelData.h"
#include "common/BoostType.h"

namespace KelvraMatch {

// The inputs that changed the board during one level, each at its time on the level's clock: the
// game time (scaled, so a paused level's clock stands) in milliseconds since the board was built.
// The same level file, seed and inputs give the same level, so a log says everything a replay
// needs to find out how the level ended.
//
// Text form, one line of printable ASCII: "K1" then one ";"-separated entry per input.
//   f<fps>             first: the frames a second of the clock the level ran on (16, 32, 64 or
//                      128: the game's is 64); a replay steps the same frames
//   p<type>            a pre-level boost chosen on the start window (applied as the level starts);
//                      these come next
//   c<ms>:<cells>      a chain released, its squares in the order they were drawn
//   b<ms>:<type>       a boost that acts on the level (extra moves, extra time)
//   b<ms>:<type>:<cell> a boost released on a square (bomb, shovel, same colour)
//   r<ms>              a continue bought after the level was lost
// <type> is the boost type's number, <ms> a decimal number without leading zeros, and a <cell>
// two base-36 digits, column then row ("3a": column 3, row 10). Times never go back.
// Example: "K1;f64;p1;c2141:000111;b5016:3:42;c7313:5453525150"
struct PlayCell {
  int col = 0, row = 0;
  bool operator==(const PlayCell&) const = default;
};

enum class PlayInputKind : char { PreLevelBoost = 'p', Chain = 'c', Boost = 'b', Continue = 'r' };

// The game's clock: frames of 1/64 s (an exact binary number, so every frame time is exact and a
// replay's arithmetic is the game's, bit for bit).
inline constexpr int kGameFramesPerSecond = 64;
// Frame rates a log may name: powers of two, for the same exactness.
inline constexpr bool IsLogFrameRate(int fps) { return fps == 16 || fps == 32 || fps == 64 || fps == 128; }

struct PlayInput {
  PlayInputKind kind = PlayInputKind::Chain;
  std::int64_t timeMs = 0;           // 0 for a pre-level boost
  BoostType boost = BoostType::None;  // boosts
  std::vector<PlayCell> cells;       // a chain's squares, or a boost's one target square
  bool operator==(const PlayInput&) const = default;
};

class PlayLog {
 public:
  static constexpr std::size_t kMaxBytes = 32768;     // the text's size limit
  static constexpr std::string_view kVersion = "K1";
  static constexpr int kMaxSide = LevelData::kMaxBoardSide;   // cell coordinates lie below it
  static constexpr std::int64_t kMaxTimeMs = 24ll * 3600 * 1000;   // an attempt lasts a day at most

  // Starts the log of a level whose clock runs at `framesPerSecond` (IsLogFrameRate); a log
  // without it, or with another rate, takes no input (it is marked truncated).
  void Start(int framesPerSecond);
  int framesPerSecond() const { return fps_; }
  // The frame of the level's clock an input's time names.
  static std::int64_t FrameOf(std::int64_t timeMs, int framesPerSecond) {
    return (timeMs * framesPerSecond + 500) / 1000;
  }

  // Appends an input. An input that would take the text over kMaxBytes is not kept and the log
  // is marked overflowed (a result with such a log cannot be checked); so is an input that does
  // not fit the format (a time that goes back or past kMaxTimeMs, a cell out of range, a chain of
  // fewer than three squares).
  void AddPreLevelBoost(BoostType boost);
  void AddChain(std::int64_t timeMs, std::vector<PlayCell> cells);
  void AddBoost(std::int64_t timeMs, BoostType boost, std::optional<PlayCell> target = std::nullopt);
  void AddContinue(std::int64_t timeMs);
  void Clear();

  const std::vector<PlayInput>& inputs() const { return inputs_; }
  bool truncated() const { return truncated_; }
  // The text form (kept up to date as inputs are added).
  const std::string& Text() const { return text_; }

  PlayLog();

 private:
  friend std::optional<std::string> ParsePlayLog(std::string_view, PlayLog&);
  bool Add(PlayInput input);

  std::vector<PlayInput> inputs_;
  std::string text_;
  int fps_ = 0;
  bool truncated_ = false;
};

// Reads the text form. Refuses (with the reason, for the server's log) anything but the exact
// form above: another version, a size over kMaxBytes, no frame rate first or another one than
// IsLogFrameRate allows, an unknown entry, a number with a sign,
// leading zeros or too many digits, a time that goes back, a cell digit out of range, a chain of
// fewer than three squares or with a square twice, a boost type that is no in-level boost, a
// pre-level boost after a timed entry or twice. On success `out` holds the log and its Text() is
// the input text byte for byte.
std::optional<std::string> ParsePlayLog(std::string_view text, PlayLog& out);

// Where each boost may be used: before the level, on a square, or on the level as a whole.
bool IsPreLevelBoost(BoostType boost);     // Stripes, Colorful_bomb
bool IsSquareBoost(BoostType boost);       // Bomb, Shovel, SameColor
bool IsLimitBoost(BoostType boost);        // ExtraMoves, ExtraTime

}  // namespace KelvraMatch
