#include "server/core/RequestStats.h"

namespace kelvra::server {

void RequestStats::Add(Slot& slot, int64_t stamp) {
  int64_t seen = slot.stamp.load(std::memory_order_acquire);
  if (seen != stamp) {
    // The first request of a new period takes the slot over; a request that races it may
    // be lost, which a rate display can bear.
    if (slot.stamp.compare_exchange_strong(seen, stamp, std::memory_order_acq_rel)) {
      slot.count.store(0, std::memory_order_release);
    }
  }
  slot.count.fetch_add(1, std::memory_order_relaxed);
}

int64_t RequestStats::CountSince(const Slot* slots, size_t n, int64_t from, int64_t to) {
  int64_t sum = 0;
  for (size_t i = 0; i < n; ++i) {
    int64_t stamp = slots[i].stamp.load(std::memory_order_acquire);
    if (stamp >= from && stamp <= to) sum += slots[i].count.load(std::memory_order_relaxed);
  }
  return sum;
}

void RequestStats::RecordRequest(int64_t nowSec) {
  total_.fetch_add(1, std::memory_order_relaxed);
  Add(seconds_[static_cast<size_t>(nowSec) % seconds_.size()], nowSec);
}

void RequestStats::RecordServerError(int64_t nowSec) {
  int64_t minute = nowSec / 60;
  Add(errorMinutes_[static_cast<size_t>(minute) % errorMinutes_.size()], minute);
}

double RequestStats::RequestsPerSecond(int64_t nowSec) const {
  return static_cast<double>(CountSince(seconds_.data(), seconds_.size(), nowSec - 60, nowSec - 1)) / 60.0;
}

int64_t RequestStats::ErrorsInLastHour(int64_t nowSec) const {
  int64_t minute = nowSec / 60;
  return CountSince(errorMinutes_.data(), errorMinutes_.size(), minute - 59, minute);
}

}  // namespace kelvra::server
