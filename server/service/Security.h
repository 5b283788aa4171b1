#pragma once
#include <sys/types.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

namespace kelvra::server {

// An Argon2id cost (one lane): passes over a block of memory.
struct HashSetting {
  unsigned long long passes = 5;
  size_t memoryBytes = size_t(7) << 20;
  // "MiB:passes" such as "7:5", or "min" (libsodium's smallest cost, for tests only).
  static std::optional<HashSetting> Parse(std::string_view text);
  // libsodium's interactive cost (64 MiB, t=2), for the few operator accounts.
  static HashSetting Strong();
};

class HashProcess;

// Argon2id password hashes on a pool of workers: hashing is memory-hard and CPU-bound, so it
// runs on as many workers as there are cores, never on the threads that serve connections,
// and callers wait for their turn. The hashes are libsodium's
// ("$argon2id$v=19$m=...,t=...,p=1$salt$hash"). Each worker thread hands its hashes to a
// process of its own (HashProcess): libsodium maps and unmaps a block of memory for every
// hash, and the page faults and unmaps of many threads in one process wait for each other
// (15 threads reached less than half of what 15 processes do).
class Passwords {
 public:
  Passwords(HashSetting setting, int threads);
  ~Passwords();
  Passwords(const Passwords&) = delete;
  Passwords& operator=(const Passwords&) = delete;

  std::optional<std::string> Hash(std::string_view password);
  bool Verify(std::string_view hash, std::string_view password);
  // True when the hash was made with another cost than the current setting.
  bool NeedsRehash(std::string_view hash) const;
  // Spends the time of one verification, for sign-ins of unknown names.
  void VerifyDummy(std::string_view password);

  // The hashing processes' ids, how many were replaced after they ended, and the hashes
  // waiting for a worker.
  std::vector<pid_t> Processes() const;
  int Restarts() const;
  size_t Waiting();

 private:
  void RunOnPool(const std::function<void(HashProcess&)>& work);
  void WorkerLoop(HashProcess& process);

  HashSetting setting_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::function<void(HashProcess&)>> queue_;
  std::vector<std::unique_ptr<HashProcess>> processes_;
  bool stop_ = false;
  std::vector<std::thread> workers_;
  std::string dummyHash_;
};

// Session tokens: 256 random bits, sent to the client as hex; the database keeps a hash.
std::string NewSessionToken();
std::string HashToken(std::string_view token);

// Fixed-window limit per client address, on the server's clock; limit 0 allows everything.
class RateLimiter {
 public:
  RateLimiter(int limit, int64_t windowMs) : limit_(limit), windowMs_(windowMs) {}
  bool Allow(const std::string& address, int64_t nowMs);

 private:
  struct Window {
    int64_t startMs = 0;
    int count = 0;
  };
  int limit_;
  int64_t windowMs_;
  std::mutex mutex_;
  std::unordered_map<std::string, Window> windows_;
};

}  // namespace kelvra::server
