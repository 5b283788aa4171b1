#include "common/DateTimes.h"

#include <algorithm>

namespace KelvraMatch {

kelvra::DateTime CurrentTime() { return kelvra::ServerClock::Instance().Now(); }

kelvra::DateTime EarliestTime() {
  using namespace std::chrono;
  // The calendar date counts whole days, so it is cast to the system clock's finer unit.
  return time_point_cast<system_clock::duration>(sys_days{year{1900} / January / 1});
}

double SecondsBetween(kelvra::DateTime from, kelvra::DateTime to) {
  // Each in seconds first: the difference of two far-apart dates (1900 to 2200) does not fit the
  // clock's 64-bit nanoseconds (about 292 years).
  using Sec = std::chrono::duration<double>;
  return Sec(to.time_since_epoch()).count() - Sec(from.time_since_epoch()).count();
}

kelvra::DateTime LatestTime() {
  using namespace std::chrono;
  return time_point_cast<system_clock::duration>(sys_days{year{2200} / December / 31}) + hours{23} + minutes{59} +
         seconds{59};
}

kelvra::DateTime ParseTimeOrEarliest(const std::string& text) {
  if (auto t = kelvra::TimeText::ParseUtc(text)) return *t;
  // A sound date after the last year the clock holds (an end "in 9999", meaning never) is as late
  // as the clock goes, not unreadable: read as 1900, such a tournament had long ended. The year is
  // swapped for a leap year to check the rest of the text (29 February included).
  if (text.size() == 19 && text.compare(6, 4, "2200") > 0 &&
      std::all_of(text.begin() + 6, text.begin() + 10, [](char c) { return c >= '0' && c <= '9'; })) {
    std::string probe = text;
    probe.replace(6, 4, "2000");
    if (kelvra::TimeText::ParseUtc(probe)) return LatestTime();
  }
  return EarliestTime();
}

}  // namespace KelvraMatch
