#pragma once
#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelvra::server {

// One process of its own that hashes and verifies passwords with libsodium, for one thread of
// the server. libsodium maps a fresh block of memory for every Argon2 hash; threads of one
// process fault in and unmap those blocks under one memory map lock and wait for each other,
// while processes do not. The process is the server's program started again by the thread that
// owns it, runs nothing but libsodium on what it is sent, ends when its socket closes or that
// thread ends (the server's end included), and is replaced when it dies.
class HashProcess {
 public:
  HashProcess() = default;
  ~HashProcess() { Stop(); }
  HashProcess(const HashProcess&) = delete;
  HashProcess& operator=(const HashProcess&) = delete;

  // A new hash in libsodium's format (Argon2id, one lane, a random salt).
  std::optional<std::string> Hash(std::string_view password, uint64_t passes, uint64_t memoryBytes);
  // True when the password matches the hash; nullopt when no process could answer.
  std::optional<bool> Verify(std::string_view hash, std::string_view password);

  // Starts the process; called on the thread that will ask it, whose end also ends it.
  bool Start();
  // Closes its socket and waits for it to end.
  void Stop();

  pid_t Pid() const { return pid_.load(); }
  int Restarts() const { return restarts_.load(); }

 private:
  // Sends the request and waits for the reply, starting a new process when the current one
  // has ended (before or during the request): up to three processes are asked.
  std::optional<std::string> Ask(std::string& request);
  void Reap();

  int fd_ = -1;
  std::atomic<pid_t> pid_{-1};
  std::atomic<int> restarts_{0};
};

}  // namespace kelvra::server
