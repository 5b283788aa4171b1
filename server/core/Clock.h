#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>

namespace kelvra::server {

// Wall-clock source of the server. Tests swap in a manual clock so that time rules
// (tournament windows, rate limits, session expiry) are checked exactly.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual int64_t NowMs() const = 0;
  int64_t NowSec() const { return NowMs() / 1000; }
};

class SystemClock final : public Clock {
 public:
  int64_t NowMs() const override {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  }
};

class ManualClock final : public Clock {
 public:
  explicit ManualClock(int64_t startMs) : nowMs_(startMs) {}
  int64_t NowMs() const override { return nowMs_.load(); }
  void SetMs(int64_t ms) { nowMs_.store(ms); }
  void AdvanceSec(int64_t sec) { nowMs_.fetch_add(sec * 1000); }

 private:
  std::atomic<int64_t> nowMs_;
};

}  // namespace kelvra::server
