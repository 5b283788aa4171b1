#include "engine/io/Clock.h"

#include <array>
#include <cstdio>
#include <ctime>
#include <time.h>

#include "engine/core/Log.h"

namespace kelvra {
namespace {

using namespace std::chrono;

constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// Sunday comes first because FormatHttpDate indexes this with tm_wday, where Sunday is 0.
constexpr std::array<const char*, 7> kDays = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<const char*, 7> kLongDays = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                  "Thursday", "Friday", "Saturday"};

// Reads `count` digits at `pos`; -1 if any of them is not a digit.
int Digits(std::string_view s, std::size_t pos, std::size_t count) {
  if (pos + count > s.size()) return -1;
  int v = 0;
  for (std::size_t i = pos; i < pos + count; ++i) {
    if (s[i] < '0' || s[i] > '9') return -1;
    v = v * 10 + (s[i] - '0');
  }
  return v;
}

int MonthIndex(std::string_view name) {
  for (std::size_t i = 0; i < kMonths.size(); ++i)
    if (name == kMonths[i]) return static_cast<int>(i) + 1;
  return -1;
}

template <std::size_t N>
bool OneOf(std::string_view name, const std::array<const char*, N>& names) {
  for (const char* n : names)
    if (name == n) return true;
  return false;
}

// Years a DateTime (nanoseconds since 1970 in 64 bits, about 1678 to 2262) holds with room to add
// to; dates outside are unreadable rather than an overflow.
constexpr int kFirstYear = 1900, kLastYear = 2200;

// The calendar check turns away dates such as 31 April, or 29 February outside leap years. Callers
// have already refused negative months and days, which the casts would turn into large numbers.
bool ValidDate(int y, int m, int d) {
  return y >= kFirstYear && y <= kLastYear && year_month_day{year{y}, month{static_cast<unsigned>(m)},
                                  day{static_cast<unsigned>(d)}}
                       .ok();
}

// "HH:mm:ss" at pos; seconds may be 60 (a leap second) in HTTP dates.
bool TimeOfDay(std::string_view s, std::size_t pos, int maxSec, int& h, int& mi, int& sec) {
  if (pos + 8 > s.size() || s[pos + 2] != ':' || s[pos + 5] != ':') return false;
  h = Digits(s, pos, 2);
  mi = Digits(s, pos + 3, 2);
  sec = Digits(s, pos + 6, 2);
  return h >= 0 && h <= 23 && mi >= 0 && mi <= 59 && sec >= 0 && sec <= maxSec;
}

// The parts of the day are added as durations, so a leap second carries over: 23:59:60 becomes
// 00:00:00 of the next day.
std::optional<DateTime> Utc(int y, int m, int d, int h, int mi, int s) {
  if (!ValidDate(y, m, d)) return std::nullopt;
  sys_days date = year_month_day{year{y}, month{static_cast<unsigned>(m)}, day{static_cast<unsigned>(d)}};
  return DateTime(date) + hours{h} + minutes{mi} + seconds{s};
}

}  // namespace

std::string TimeText::Format(DateTime time) {
  // floor rounds towards the past, also before 1970: half a second before the epoch becomes -1 and
  // reads as second 59, where truncation would give 0.
  std::time_t t = system_clock::to_time_t(floor<seconds>(time));
  std::tm local{};
  ::localtime_r(&t, &local);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%02d/%02d/%04d %02d:%02d:%02d", local.tm_mday, local.tm_mon + 1,
                local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec);
  return buf;
}

std::optional<DateTime> TimeText::Parse(std::string_view text) {
  if (text.size() != 19 || text[2] != '/' || text[5] != '/' || text[10] != ' ') return std::nullopt;
  int d = Digits(text, 0, 2), m = Digits(text, 3, 2), y = Digits(text, 6, 4);
  int h = 0, mi = 0, s = 0;
  if (d < 0 || m < 0 || y < 0 || !ValidDate(y, m, d) || !TimeOfDay(text, 11, 59, h, mi, s))
    return std::nullopt;
  std::tm local{};
  local.tm_year = y - 1900;
  local.tm_mon = m - 1;
  local.tm_mday = d;
  local.tm_hour = h;
  local.tm_min = mi;
  local.tm_sec = s;
  local.tm_isdst = -1;  // let the time zone rules decide
  std::time_t t = std::mktime(&local);
  if (t == static_cast<std::time_t>(-1) &&
      !(local.tm_year == 69 && local.tm_mon == 11 && local.tm_mday == 31 && local.tm_hour == 23))
    return std::nullopt;
  return system_clock::from_time_t(t);
}

std::string TimeText::FormatUtc(DateTime time) {
  std::time_t t = system_clock::to_time_t(floor<seconds>(time));
  std::tm utc{};
  ::gmtime_r(&t, &utc);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%02d/%02d/%04d %02d:%02d:%02d", utc.tm_mday, utc.tm_mon + 1,
                utc.tm_year + 1900, utc.tm_hour, utc.tm_min, utc.tm_sec);
  return buf;
}

std::optional<DateTime> TimeText::ParseUtc(std::string_view text) {
  if (text.size() != 19 || text[2] != '/' || text[5] != '/' || text[10] != ' ') return std::nullopt;
  int d = Digits(text, 0, 2), m = Digits(text, 3, 2), y = Digits(text, 6, 4);
  int h = 0, mi = 0, s = 0;
  if (d < 0 || m < 0 || y < 0 || !TimeOfDay(text, 11, 59, h, mi, s)) return std::nullopt;
  // Utc checks the calendar date and the year range, which is why the test above leaves them out.
  return Utc(y, m, d, h, mi, s);
}

// Length and punctuation at fixed places select the form; once one matches, a bad field gives
// nullopt without trying the next. The weekday must be a known name but is not compared with the
// date.
std::optional<DateTime> ParseHttpDate(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  int h = 0, mi = 0, sec = 0;
  // IMF-fixdate: "Sun, 06 Nov 1994 08:49:37 GMT"
  if (s.size() == 29 && s.substr(3, 2) == ", " && s[7] == ' ' && s[11] == ' ' && s[16] == ' ' &&
      s.substr(25) == " GMT" && OneOf(s.substr(0, 3), kDays)) {
    int d = Digits(s, 5, 2), m = MonthIndex(s.substr(8, 3)), y = Digits(s, 12, 4);
    if (d < 0 || m < 0 || y < 0 || !TimeOfDay(s, 17, 60, h, mi, sec)) return std::nullopt;
    return Utc(y, m, d, h, mi, sec);
  }
  // asctime: "Sun Nov  6 08:49:37 1994"
  if (s.size() == 24 && s[3] == ' ' && s[7] == ' ' && s[10] == ' ' && s[19] == ' ' &&
      OneOf(s.substr(0, 3), kDays)) {
    int m = MonthIndex(s.substr(4, 3));
    // asctime pads a one-digit day with a space, as in "Nov  6", so the digit is then at index 9.
    int d = s[8] == ' ' ? Digits(s, 9, 1) : Digits(s, 8, 2);
    int y = Digits(s, 20, 4);
    if (d < 0 || m < 0 || y < 0 || !TimeOfDay(s, 11, 60, h, mi, sec)) return std::nullopt;
    return Utc(y, m, d, h, mi, sec);
  }
  // RFC 850: "Sunday, 06-Nov-94 08:49:37 GMT"
  std::size_t comma = s.find(", ");
  // The weekday name varies in length, so offsets count from the comma. For "Sunday" the comma is
  // at 6 and the text must be 30 long; testing the size first keeps the later indexes in range.
  if (comma != std::string_view::npos && OneOf(s.substr(0, comma), kLongDays) &&
      s.size() == comma + 24 && s[comma + 4] == '-' && s[comma + 8] == '-' &&
      s[comma + 11] == ' ' && s.substr(comma + 20) == " GMT") {
    std::size_t p = comma + 2;
    int d = Digits(s, p, 2), m = MonthIndex(s.substr(p + 3, 3)), yy = Digits(s, p + 7, 2);
    if (d < 0 || m < 0 || yy < 0 || !TimeOfDay(s, p + 10, 60, h, mi, sec)) return std::nullopt;
    // Two-digit years below 70 belong to the 2000s: 94 gives 1994, 69 gives 2069.
    return Utc(yy < 70 ? 2000 + yy : 1900 + yy, m, d, h, mi, sec);
  }
  return std::nullopt;
}

std::string FormatHttpDate(DateTime time) {
  std::time_t t = system_clock::to_time_t(floor<seconds>(time));
  std::tm utc{};
  ::gmtime_r(&t, &utc);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[utc.tm_wday],
                utc.tm_mday, kMonths[utc.tm_mon], utc.tm_year + 1900, utc.tm_hour, utc.tm_min,
                utc.tm_sec);
  return buf;
}

ServerClock::ServerClock() : Singleton(KeepFirst{}) {
  monotonic_ = [] {
    timespec ts{};
    if (::clock_gettime(CLOCK_BOOTTIME, &ts) != 0)
      return duration<double>(steady_clock::now().time_since_epoch()).count();
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
  };
}

ServerClock& ServerClock::Make() {
  if (ServerClock* made = TryInstance()) return *made;
  return *new ServerClock();  // never destroyed, like the client that feeds it
}

DateTime ServerClock::Now() const {
  if (!anchored_) return system_clock::now();
  // Anchored at 12:00:00 with reading 50, a reading of 65.5 gives 12:00:15.5.
  double elapsed = monotonic_() - anchorMonotonicSec_;
  return anchorTime_ + duration_cast<system_clock::duration>(duration<double>(elapsed));
}

void ServerClock::OnServerDate(const std::string& httpDateHeader) {
  std::optional<DateTime> date = ParseHttpDate(httpDateHeader);
  if (!date) {
    Log::Write("ServerClock: ignoring unreadable Date header \"" + httpDateHeader + "\"");
    return;
  }
  // The first date is held against the phone's clock, later ones against the clock they set.
  const DateTime predicted = Now();
  if (anchored_ && predicted >= *date && predicted < *date + seconds{1}) return;
  const double limit = anchored_ ? kMaxSkewSec : kMaxFirstSkewSec;
  {
    const double off = duration<double>(*date - predicted).count();
    if (off > limit || off < -limit) {
      Log::Write("ServerClock: ignoring Date header \"" + httpDateHeader + "\", " +
                 std::to_string(static_cast<long long>(off)) + " s from the clock");
      return;
    }
  }
  Anchor(*date);
}

// Now must be read before the swap, while the old source still matches the stored reading; Anchor
// then takes its reading from the new one. An empty function is ignored, so monotonic_ stays
// callable.
void ServerClock::SetMonotonicSource(std::function<double()> secondsSource) {
  if (!secondsSource) return;
  DateTime now = Now();
  monotonic_ = std::move(secondsSource);
  if (anchored_) Anchor(now);
}

void ServerClock::SetNowForTest(DateTime now) { Anchor(now); }

// The old anchor values stay but Now no longer uses them, and the next readable date is taken
// without a skew test.
void ServerClock::Reset() { anchored_ = false; }

void ServerClock::Anchor(DateTime serverTime) {
  anchored_ = true;
  anchorTime_ = serverTime;
  anchorMonotonicSec_ = monotonic_();
}

}  // namespace kelvra
