#include "engine/core/Log.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

namespace kelvra {
namespace {
std::vector<LogCapture*>& Captures() {
  thread_local std::vector<LogCapture*> captures;   // a capture hears its own thread's lines
  return captures;
}
std::atomic<bool> g_echo{true};
std::atomic<bool> g_verbose{false};
thread_local int g_silenced = 0;
}  // namespace

void Log::Write(const std::string& line) {
  for (LogCapture* c : Captures()) c->lines_.push_back(line);
  if (g_silenced == 0 && g_echo.load(std::memory_order_relaxed)) {
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
  }
}

void Log::Trace(const std::string& line) {
  if (g_verbose.load(std::memory_order_relaxed)) return Write(line);
  for (LogCapture* c : Captures()) c->lines_.push_back(line);
}

void Log::SetEcho(bool echo) { g_echo = echo; }
void Log::SetVerbose(bool verbose) { g_verbose = verbose; }
bool Log::Verbose() { return g_verbose; }

LogSilence::LogSilence() { ++g_silenced; }
LogSilence::~LogSilence() { --g_silenced; }

LogCapture::LogCapture() { Captures().push_back(this); }
LogCapture::~LogCapture() { std::erase(Captures(), this); }

bool LogCapture::Contains(const std::string& text) const {
  return std::any_of(lines_.begin(), lines_.end(),
                     [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

}  // namespace kelvra
