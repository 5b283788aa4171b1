#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "board/LevelReplay.h"
#include "server/core/Metrics.h"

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
  // Each replay's time is observed in kelvra_replay_seconds, the queue in kelvra_replay_queue.
  ReplayPool(ReplayFunction replay, int threads, size_t queueLimit, double cpuSecondsPerReplay, Metrics& metrics);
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
  Metrics& metrics_;
  Metrics::HistogramValue* seconds_;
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

// Results taken and refused since the start, counted in the server's metrics
// (kelvra_results_accepted_total, kelvra_results_refused_total by reason) and read back for the
// console's status page.
class ResultCounts {
 public:
  explicit ResultCounts(Metrics& metrics);
  void Accepted() { accepted_->Add(); }
  void Refused(ResultRefusal kind) { refused_[static_cast<size_t>(kind)]->Add(); }
  int64_t AcceptedCount() const { return accepted_->Value(); }
  int64_t RefusedCount(ResultRefusal kind) const { return refused_[static_cast<size_t>(kind)]->Value(); }
  int64_t RefusedTotal() const;

 private:
  Metrics::CounterValue* accepted_;
  std::array<Metrics::CounterValue*, static_cast<size_t>(ResultRefusal::Count)> refused_{};
};

}  // namespace kelvra::server
