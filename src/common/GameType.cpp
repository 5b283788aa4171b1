/*
 * Maps a game type to its name; a value other than Tournament reads as "Campaign".
 */
#include "common/GameType.h"

namespace KelvraMatch {

const char* GameTypeName(GameType type) {
  return type == GameType::Tournament ? "Tournament" : "Campaign";
}

}  // namespace KelvraMatch
