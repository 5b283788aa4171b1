/*
 * Hands each line to the living captures first and then, unless echo is off, to stderr, flushed at
 * once.
 */
#include "engine/core/Log.h"

#include <algorithm>
#include <cstdio>

namespace kelvra {
namespace {
// A function-local static is built on first use, so a capture created during the static
// initialization of another source file still finds a constructed list.
std::vector<LogCapture*>& Captures() {
  static std::vector<LogCapture*> captures;
  return captures;
}
bool g_echo = true;
}  // namespace

void Log::Write(const std::string& line) {
  for (LogCapture* c : Captures()) c->lines_.push_back(line);
  if (g_echo) {
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
  }
}

void Log::SetEcho(bool echo) { g_echo = echo; }

LogCapture::LogCapture() { Captures().push_back(this); }
LogCapture::~LogCapture() { std::erase(Captures(), this); }

bool LogCapture::Contains(const std::string& text) const {
  return std::any_of(lines_.begin(), lines_.end(),
                     [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

}  // namespace kelvra
