#include "common/DateTimes.h"

namespace KelvraMatch {

kelvra::DateTime CurrentTime() { return kelvra::ServerClock::Instance().Now(); }

kelvra::DateTime EarliestTime() {
  using namespace std::chrono;
  return time_point_cast<system_clock::duration>(sys_days{year{1900} / January / 1});
}

double SecondsBetween(kelvra::DateTime from, kelvra::DateTime to) {
  // Each in seconds first: the difference of two far-apart dates (1900 to 2200) does not fit the
  // clock's 64-bit nanoseconds (about 292 years).
  using Sec = std::chrono::duration<double>;
  return Sec(to.time_since_epoch()).count() - Sec(from.time_since_epoch()).count();
}

kelvra::DateTime ParseTimeOrEarliest(const std::string& text) {
  if (auto t = kelvra::TimeText::ParseUtc(text)) return *t;
  return EarliestTime();
}

}  // namespace KelvraMatch
