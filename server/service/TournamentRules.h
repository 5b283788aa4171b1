#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "server/store/Store.h"

namespace kelvra::server {

// "dd/MM/yyyy HH:mm:ss" (local time), "now", or "now+N"/"now-N" with a unit s, m, h or d.
std::optional<int64_t> ParseCommandTime(const std::string& text, int64_t nowSec);

// A new tournament as an operator types it, from the command line or the console.
struct TournamentDraft {
  std::string id, name, start, end, startLevel, endLevel, cost, minLevel;
  bool available = true;
};

// Checks a draft by the rules every new tournament follows. Returns the tournament, or the
// first problem as a sentence; label() turns a field name ("start-level") into the caller's
// word for it ("--start-level" on the command line, "The first level" in the console).
std::variant<store::Tournament, std::string> ReadTournamentDraft(
    const TournamentDraft& draft, int64_t nowSec, const std::function<std::string(std::string_view)>& label);

}  // namespace kelvra::server
