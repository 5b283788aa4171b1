#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "board/LevelReplay.h"

namespace kelvra::server {

class WorkQueue;

// The board's headless replay as the server calls it: KelvraMatch::ReplayLevel, or a stand-in
// of a test.
using ReplayFunction = std::function<KelvraMatch::ReplayVerdict(
    std::string_view levelText, bool tournament, std::uint64_t seed, std::string_view playLog,
    const KelvraMatch::ReplayLimits& limits)>;

// Replays run on threads of their own, beside the event loops and the request workers: a
// replay is pure CPU work, so there are as many as cores (at a lower priority than the event
// loops), and a request worker waits for its turn. A full queue is refused at once rather than
// piling up.
class ReplayPool {
 public:
  ReplayPool(ReplayFunction replay, int threads, size_t queueLimit, double cpuSecondsPerReplay);
  ~ReplayPool();
  ReplayPool(const ReplayPool&) = delete;
  ReplayPool& operator=(const ReplayPool&) = delete;

  // Nothing when too many replays are waiting already.
  std::optional<KelvraMatch::ReplayVerdict> Replay(const std::string& levelText, bool tournament,
                                                   std::uint64_t seed, const std::string& playLog);
  size_t Waiting() const;  // replays queued, not yet started

 private:
  ReplayFunction replay_;
  KelvraMatch::ReplayLimits limits_;
  std::unique_ptr<WorkQueue> queue_;
};

// Why a result was not taken; every refusal is counted by its kind.
enum class ResultRefusal {
  OldClient,        // no attempt or no play log: a game from before replays
  UnknownAttempt,   // no such attempt of this player
  AttemptUsed,      // used or ended already
  AttemptExpired,   // older than the attempt lifetime
  WrongLevel,       // the attempt was for another level, game type or tournament
  LevelChanged,     // the level file is not the one the attempt was dealt from
  NotVerified,      // the log could not be played to the level's end
  NotWon,           // the replay ended without a win
  ClaimMismatch,    // the replay's score or stars are not those claimed
  TooFast,          // the log's game clock is ahead of the time since the attempt
  Count
};
const char* RefusalName(ResultRefusal kind);

// Results taken and refused since the start, for the console and the metrics.
class ResultCounts {
 public:
  void Accepted() { accepted_.fetch_add(1, std::memory_order_relaxed); }
  void Refused(ResultRefusal kind) {
    refused_[static_cast<size_t>(kind)].fetch_add(1, std::memory_order_relaxed);
  }
  int64_t AcceptedCount() const { return accepted_.load(std::memory_order_relaxed); }
  int64_t RefusedCount(ResultRefusal kind) const {
    return refused_[static_cast<size_t>(kind)].load(std::memory_order_relaxed);
  }
  int64_t RefusedTotal() const;

 private:
  std::atomic<int64_t> accepted_{0};
  std::array<std::atomic<int64_t>, static_cast<size_t>(ResultRefusal::Count)> refused_{};
};

}  // namespace kelvra::server
