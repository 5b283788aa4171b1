#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace KelvraMatch {

// Saves of one whole value (the boost list, a life count, the grant) may travel several at once,
// so the server can apply an older one last. The channel remembers the newest: when a save other
// than the newest has been taken, the newest is to be sent once more, so the server ends with the
// value the player has now.
class SaveChannel {
 public:
  // A save of value is about to go out; returns its number.
  std::uint64_t Sending(const std::string& value) {
    newest_ = value;
    return ++sent_;
  }
  // Save `number`, which carried `value`, was taken: the value to send again, if any.
  std::optional<std::string> AfterTaken(std::uint64_t number, const std::string& value) const {
    if (number == sent_ || newest_.empty() || value == newest_) return std::nullopt;
    return newest_;
  }
  // Saves still in flight then heal nothing (another player signed in).
  void Reset() { newest_.clear(); }

 private:
  std::uint64_t sent_ = 0;
  std::string newest_;
};

}  // namespace KelvraMatch
