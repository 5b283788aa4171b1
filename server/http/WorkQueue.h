#pragma once
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace kelvra::server {

// A fixed set of threads taking jobs from a bounded first-in first-out queue. A job that finds
// the queue full is refused, so a flood is answered at once instead of piling up in memory.
class WorkQueue {
 public:
  WorkQueue(int threads, size_t limit);
  ~WorkQueue();
  WorkQueue(const WorkQueue&) = delete;
  WorkQueue& operator=(const WorkQueue&) = delete;

  bool TryPush(std::function<void()> job);  // false: the queue is full or stopped
  void Stop();                              // runs what is queued, then joins the threads
  size_t Waiting();                         // jobs not yet taken by a thread

 private:
  void Run();
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> jobs_;
  size_t limit_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace kelvra::server
