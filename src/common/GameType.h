#pragma once
#include <cstdint>

namespace KelvraMatch {

// The two kinds of play; lives, resources bars and scenes exist once per game type, and the name
// prefixes the per-game-type preference keys.
enum class GameType : std::int32_t { Campaign = 0, Tournament = 1 };

// "Campaign" or "Tournament".
const char* GameTypeName(GameType type);

}  // namespace KelvraMatch
