/*
 * Wraps the server clock and time parsing, with one early date in place of a missing result.
 */
#include "common/DateTimes.h"

namespace KelvraMatch {

kelvra::DateTime CurrentTime() { return kelvra::ServerClock::Instance().Now(); }

kelvra::DateTime EarliestTime() {
  using namespace std::chrono;
  // The calendar date counts whole days, so it is cast to the system clock's finer unit.
  return time_point_cast<system_clock::duration>(sys_days{year{1900} / January / 1});
}

double SecondsBetween(kelvra::DateTime from, kelvra::DateTime to) {
  return std::chrono::duration<double>(to - from).count();
}

kelvra::DateTime ParseTimeOrEarliest(const std::string& text) {
  if (auto t = kelvra::TimeText::Parse(text)) return *t;
  return EarliestTime();
}

}  // namespace KelvraMatch
