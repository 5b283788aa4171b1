#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace kelvra::server::testing {

// A real HTTP proxy on a loopback port that loses replies on their way back: each request is
// forwarded to the next backend in turn (one kept-alive connection per client connection and
// backend), the backend's whole reply is read, and then, by a seeded draw, one reply in
// `dropPercent` hundred is thrown away and the client's connection closed instead, as a
// network that fails after the server did the work. The client must send again to learn the
// outcome.
class ReplyDropProxy {
 public:
  ReplyDropProxy(std::vector<int> backendPorts, int dropPercent, uint32_t seed);
  ~ReplyDropProxy();
  ReplyDropProxy(const ReplyDropProxy&) = delete;
  ReplyDropProxy& operator=(const ReplyDropProxy&) = delete;

  int Port() const { return port_; }
  int64_t Forwarded() const { return forwarded_; }  // replies passed on
  int64_t Dropped() const { return dropped_; }      // replies thrown away

 private:
  void AcceptLoop();
  void Serve(int clientFd, uint32_t seed);
  void Track(int fd, bool add);

  std::vector<int> backends_;
  int dropPercent_;
  uint32_t seed_;
  int listenFd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<uint64_t> nextBackend_{0};
  std::atomic<int64_t> forwarded_{0};
  std::atomic<int64_t> dropped_{0};
  std::mutex mutex_;
  std::set<int> open_;  // sockets to shut down on stop
  std::vector<std::thread> connections_;
  std::thread acceptor_;
};

}  // namespace kelvra::server::testing
