#include "server/service/Replays.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <future>

#include "server/http/WorkQueue.h"

namespace kelvra::server {

ReplayPool::ReplayPool(ReplayFunction replay, int threads, size_t queueLimit, double cpuSecondsPerReplay,
                       Metrics& metrics)
    : replay_(std::move(replay)), metrics_(metrics) {
  limits_.cpuSeconds = cpuSecondsPerReplay;
  // 1 ms to 2 s: a level replays in a few milliseconds, and the budget stops it well before 2 s.
  seconds_ = &metrics.Histogram("kelvra_replay_seconds", {}, "Time one replay of a level took",
                                {0.001, 0.002, 0.005, 0.01, 0.02, 0.05, 0.1, 0.2, 0.5, 1, 2});
  queue_ = std::make_unique<WorkQueue>(threads, queueLimit);
  metrics.Gauge("kelvra_replay_queue", {}, "Replays waiting for a replay thread",
                [queue = queue_.get()] { return double(queue->Waiting()); });
}

ReplayPool::~ReplayPool() {
  queue_->Stop();
  metrics_.Gauge("kelvra_replay_queue", {}, "", [] { return 0.0; });  // the queue is gone
}

std::optional<KelvraMatch::ReplayVerdict> ReplayPool::Replay(const std::string& levelText, bool tournament,
                                                             std::uint64_t seed, const std::string& playLog) {
  auto done = std::make_shared<std::promise<KelvraMatch::ReplayVerdict>>();
  auto verdict = done->get_future();
  bool queued = queue_->TryPush([this, done, &levelText, tournament, seed, &playLog] {
    // Replays yield to the event loops and the writer when the cores are all busy.
    thread_local bool yielding = setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 5) == 0;
    (void)yielding;
    try {
      const auto start = std::chrono::steady_clock::now();
      auto verdict = replay_(levelText, tournament, seed, playLog, limits_);
      seconds_->Observe(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
      done->set_value(std::move(verdict));
    } catch (const std::exception&) {
      KelvraMatch::ReplayVerdict failed;
      failed.reason = "The play log could not be read";
      done->set_value(failed);
    }
  });
  if (!queued) return std::nullopt;
  return verdict.get();
}

size_t ReplayPool::Waiting() const { return queue_->Waiting(); }

const char* RefusalName(ResultRefusal kind) {
  switch (kind) {
    case ResultRefusal::OldClient: return "old_client";
    case ResultRefusal::UnknownAttempt: return "unknown_attempt";
    case ResultRefusal::AttemptUsed: return "attempt_used";
    case ResultRefusal::AttemptExpired: return "attempt_expired";
    case ResultRefusal::WrongLevel: return "wrong_level";
    case ResultRefusal::LevelChanged: return "level_changed";
    case ResultRefusal::NotVerified: return "not_verified";
    case ResultRefusal::NotWon: return "not_won";
    case ResultRefusal::ClaimMismatch: return "claim_mismatch";
    case ResultRefusal::TooFast: return "too_fast";
    case ResultRefusal::Count: break;
  }
  return "other";
}

ResultCounts::ResultCounts(Metrics& metrics)
    : accepted_(&metrics.Counter("kelvra_results_accepted_total", {}, "Level results taken after their replay")) {
  for (size_t k = 0; k < refused_.size(); ++k)
    refused_[k] = &metrics.Counter("kelvra_results_refused_total",
                                   {{"reason", RefusalName(static_cast<ResultRefusal>(k))}},
                                   "Level results refused, by reason");
}

int64_t ResultCounts::RefusedTotal() const {
  int64_t total = 0;
  for (const auto* n : refused_) total += n->Value();
  return total;
}

}  // namespace kelvra::server
