/*
 * Builds star keys, padding to at least three digits: 7 gives "007", 1234 stays "1234".
 */
#include "common/LevelKeys.h"

#include <cstdio>

namespace KelvraMatch {

std::string LevelStarsKey(int number) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "Level.%03d.StarsCount", number);
  return buf;
}

}  // namespace KelvraMatch
