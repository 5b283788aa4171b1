#include "board/LevelReplay.h"

namespace KelvraMatch {

ReplayVerdict ReplayLevel(std::string_view, bool, std::uint64_t, std::string_view, const ReplayLimits&) {
  ReplayVerdict verdict;
  verdict.reason = "Results cannot be checked yet";
  return verdict;
}

}  // namespace KelvraMatch
