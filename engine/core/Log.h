#pragma once
#include <string>
#include <vector>

namespace kelvra {

// Plain diagnostic log: one line per call, no levels. Lines go to stderr unless a capture is active.
class Log {
 public:
  static void Write(const std::string& line);
  // A development trace ("OnLifeChanged Campaign : 5", each request sent): captures receive it
  // like any line, the terminal only in a verbose run (--verbose or KELVRA_VERBOSE=1).
  static void Trace(const std::string& line);
  // Set false to keep stderr quiet (tests); captures still receive every line.
  static void SetEcho(bool echo);
  static void SetVerbose(bool verbose);
  static bool Verbose();
};

// While one lives, lines written on its thread go to that thread's captures only, not to stderr
// (a level replayed headless by the server says nothing of its own).
class LogSilence {
 public:
  LogSilence();
  ~LogSilence();
  LogSilence(const LogSilence&) = delete;
  LogSilence& operator=(const LogSilence&) = delete;
};

// Collects every log line its thread writes while it lives (nested captures all receive the line).
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  const std::vector<std::string>& Lines() const { return lines_; }
  bool Contains(const std::string& text) const;  // some line contains text
  void Clear() { lines_.clear(); }

 private:
  friend class Log;
  std::vector<std::string> lines_;
};

}  // namespace kelvra
