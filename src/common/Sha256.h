#pragma once
#include <string>
#include <string_view>

namespace KelvraMatch {

// SHA-256 of some bytes, as 64 lowercase hex digits. The game names a level file to the server
// by this digest of its bytes as shipped (the server computes it from its own copy).
std::string Sha256Hex(std::string_view bytes);

}  // namespace KelvraMatch
