#include "player/UnlimitedPlay.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "common/DateTimes.h"
#include "player/LifeManager.h"
#include "common/ValueText.h"

namespace KelvraMatch {

UnlimitedPlay::UnlimitedPlay(int durationMinutes)
    : usedTime(LifeManager::GetCurrentTime()), duration(ClampMinutes(durationMinutes)) {}

int UnlimitedPlay::ClampMinutes(long long minutes) {
  return static_cast<int>(std::clamp<long long>(minutes, 0, kMaxMinutes));
}

void UnlimitedPlay::Extend(int minutes) {
  // Widened before adding so the sum can't overflow int ahead of the clamp: 5,270,000 + 1,000
  // minutes ends as 5,270,400.
  duration = ClampMinutes(static_cast<long long>(duration) + minutes);
}

UnlimitedPlay::UnlimitedPlay(const std::string& savedData) {
  if (savedData.empty()) return;
  const std::size_t comma = savedData.find(',');
  if (comma == std::string::npos) {
    kelvra::Log::Write("Unreadable unlimited play: " + savedData);
    usedTime = EarliestTime();
    return;
  }
  // Written in UTC; an unreadable start leaves the grant ended.
  usedTime = kelvra::TimeText::ParseUtc(savedData.substr(0, comma)).value_or(EarliestTime());
  if (auto minutes = ValueText::ParseInt(savedData.substr(comma + 1))) {
    if (*minutes < 0 || *minutes > kMaxMinutes)
      kelvra::Log::Write("Unlimited play minutes out of range: " + std::to_string(*minutes));
    duration = ClampMinutes(*minutes);
  } else {
    // The duration keeps its default of 0, so the grant is not valid whatever its start.
    kelvra::Log::Write("Unreadable unlimited play minutes: " + savedData);
  }
}

std::chrono::duration<double> UnlimitedPlay::GetTimeLeft() const {
  // In seconds as a double: minutes times the clock's nanoseconds would overflow for long grants.
  const double since = SecondsBetween(usedTime, LifeManager::GetCurrentTime());
  if (since < -kStartSkewSec) return std::chrono::duration<double>(-1.0);   // starts ahead: no grant
  return std::chrono::duration<double>(60.0 * duration - std::max(0.0, since));
}

bool UnlimitedPlay::IsStillValid() const {
  // The duration test matters when the start lies ahead of the clock: a grant of 0 minutes would
  // then show time left.
  return duration > 0 && GetTimeLeft().count() > 0;
}

std::string UnlimitedPlay::ToString() const {
  return kelvra::TimeText::FormatUtc(usedTime) + "," + std::to_string(duration);
}

}  // namespace KelvraMatch
