#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

namespace kelvra::server {

// Line logger for the request log. Lines are buffered and flushed by a background thread
// a few times a second, so logging does not cost a system call per request.
class Log {
 public:
  explicit Log(std::FILE* out);  // nullptr: discard
  ~Log();
  Log(const Log&) = delete;
  Log& operator=(const Log&) = delete;

  bool Enabled() const { return out_ != nullptr; }
  void Line(const std::string& line);
  void LineNow(const std::string& line);  // written and flushed at once
  void Flush();

 private:
  void Run();
  std::FILE* out_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::string buffer_;
  bool stop_ = false;
  std::thread flusher_;
};

}  // namespace kelvra::server
