#include "server/service/Replays.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <future>

#include "server/http/WorkQueue.h"

namespace kelvra::server {

ReplayPool::ReplayPool(ReplayFunction replay, int threads, size_t queueLimit, double cpuSecondsPerReplay)
    : replay_(std::move(replay)) {
  limits_.cpuSeconds = cpuSecondsPerReplay;
  queue_ = std::make_unique<WorkQueue>(threads, queueLimit);
}

ReplayPool::~ReplayPool() { queue_->Stop(); }

std::optional<KelvraMatch::ReplayVerdict> ReplayPool::Replay(const std::string& levelText, bool tournament,
                                                             std::uint64_t seed, const std::string& playLog) {
  auto done = std::make_shared<std::promise<KelvraMatch::ReplayVerdict>>();
  auto verdict = done->get_future();
  bool queued = queue_->TryPush([this, done, &levelText, tournament, seed, &playLog] {
    // Replays yield to the event loops and the writer when the cores are all busy.
    thread_local bool yielding = setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 5) == 0;
    (void)yielding;
    try {
      done->set_value(replay_(levelText, tournament, seed, playLog, limits_));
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

int64_t ResultCounts::RefusedTotal() const {
  int64_t total = 0;
  for (const auto& n : refused_) total += n.load(std::memory_order_relaxed);
  return total;
}

}  // namespace kelvra::server
