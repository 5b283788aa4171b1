#pragma once
#include <array>
#include <atomic>
#include <cstdint>

namespace kelvra::server {

// Counts of the game listener's requests for the operator console's status page: requests
// per second over the last minute and server errors (status 500 and above) over the last
// hour. Recording is lock-free, so it costs the request path next to nothing.
class RequestStats {
 public:
  void RecordRequest(int64_t nowSec);
  void RecordServerError(int64_t nowSec);
  // Mean requests per second over the minute before nowSec (the running second left out).
  double RequestsPerSecond(int64_t nowSec) const;
  int64_t ErrorsInLastHour(int64_t nowSec) const;
  int64_t TotalRequests() const { return total_.load(std::memory_order_relaxed); }

 private:
  struct Slot {
    std::atomic<int64_t> stamp{-1};  // the second (or minute) the count belongs to
    std::atomic<int64_t> count{0};
  };
  static void Add(Slot& slot, int64_t stamp);
  static int64_t CountSince(const Slot* slots, size_t n, int64_t from, int64_t to);

  std::array<Slot, 64> seconds_;
  std::array<Slot, 64> errorMinutes_;
  std::atomic<int64_t> total_{0};
};

}  // namespace kelvra::server
