#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelvra::server {

// The four player-row statements the game sends. Nothing else is ever accepted, and the
// statement text itself is never run: its literals are read out and bound to prepared
// statements of our own.
struct PlayerStatement {
  enum class Kind { ReadRow, StoreBoost, StoreLives, StoreUnlimited };
  Kind kind = Kind::ReadRow;
  std::string username;
  std::string text;    // boost list text, life time text or grant text
  int64_t number = 0;  // life count
};

// Reads a statement of one of the four shapes: keywords and identifiers in any letter case,
// any white space between tokens, string literals in single quotes with doubled quotes
// inside, an optional ";" at the end. Returns nothing for any other text.
std::optional<PlayerStatement> ReadPlayerStatement(std::string_view sql);

}  // namespace kelvra::server
