#include "player/UnlimitedPlay.h"

#include "engine/core/Log.h"
#include "common/DateTimes.h"
#include "player/LifeManager.h"
#include "common/ValueText.h"

namespace KelvraMatch {

UnlimitedPlay::UnlimitedPlay(int durationMinutes)
    : usedTime(LifeManager::GetCurrentTime()), duration(durationMinutes) {}

UnlimitedPlay::UnlimitedPlay(const std::string& savedData) {
  if (savedData.empty()) return;
  const std::size_t comma = savedData.find(',');
  if (comma == std::string::npos) {
    kelvra::Log::Write("Unreadable unlimited play: " + savedData);
    usedTime = EarliestTime();
    return;
  }
  usedTime = ParseTimeOrEarliest(savedData.substr(0, comma));
  if (auto minutes = ValueText::ParseInt(savedData.substr(comma + 1))) {
    duration = *minutes;
  } else {
    kelvra::Log::Write("Unreadable unlimited play minutes: " + savedData);
  }
}

std::chrono::duration<double> UnlimitedPlay::GetTimeLeft() const {
  const auto end = usedTime + std::chrono::minutes(duration);
  return std::chrono::duration<double>(end - LifeManager::GetCurrentTime());
}

bool UnlimitedPlay::IsStillValid() const {
  return duration > 0 && GetTimeLeft().count() > 0;
}

std::string UnlimitedPlay::ToString() const {
  return kelvra::TimeText::Format(usedTime) + "," + std::to_string(duration);
}

}  // namespace KelvraMatch
