// Fuzzes the text readers of the io layer: time text, HTTP dates and the key-value store format.
// A value that parses must format back to text that parses to the same value.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/io/AtomicFile.h"
#include "engine/io/Clock.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (auto t = kelvra::TimeText::Parse(text)) {
    if (kelvra::TimeText::Parse(kelvra::TimeText::Format(*t)) != t) std::abort();
  }
  if (auto t = kelvra::ParseHttpDate(text)) {
    if (kelvra::ParseHttpDate(kelvra::FormatHttpDate(*t)) != t) std::abort();
  }
  std::vector<kelvra::KeyValueText::Entry> entries;
  std::string reason;
  if (kelvra::KeyValueText::ParseDocument(text, "prefs", entries, reason)) {
    std::vector<kelvra::KeyValueText::Entry> again;
    const std::string formatted = kelvra::KeyValueText::FormatDocument("prefs", entries);
    if (!kelvra::KeyValueText::ParseDocument(formatted, "prefs", again, reason) ||
        again.size() != entries.size())
      std::abort();
  }
  return 0;
}
