#include "server/core/Log.h"

#include <chrono>

namespace kelvra::server {

Log::Log(std::FILE* out) : out_(out) {
  if (out_) flusher_ = std::thread([this] { Run(); });
}

Log::~Log() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  cv_.notify_all();
  if (flusher_.joinable()) flusher_.join();
  Flush();
}

void Log::Line(const std::string& line) {
  if (!out_) return;
  std::lock_guard lock(mutex_);
  buffer_ += line;
  buffer_ += '\n';
  if (buffer_.size() > (1u << 20)) {
    std::fwrite(buffer_.data(), 1, buffer_.size(), out_);
    buffer_.clear();
  }
}

void Log::LineNow(const std::string& line) {
  if (!out_) return;
  Line(line);
  Flush();
}

void Log::Flush() {
  if (!out_) return;
  std::lock_guard lock(mutex_);
  if (!buffer_.empty()) {
    std::fwrite(buffer_.data(), 1, buffer_.size(), out_);
    buffer_.clear();
  }
  std::fflush(out_);
}

void Log::Run() {
  std::unique_lock lock(mutex_);
  while (!stop_) {
    cv_.wait_for(lock, std::chrono::milliseconds(200));
    if (!buffer_.empty()) {
      std::string chunk;
      chunk.swap(buffer_);
      lock.unlock();
      std::fwrite(chunk.data(), 1, chunk.size(), out_);
      std::fflush(out_);
      lock.lock();
    }
  }
}

}  // namespace kelvra::server
