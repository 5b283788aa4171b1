#include "server/core/TimeText.h"

#include <cstdio>
#include <ctime>

namespace kelvra::server {

namespace {
// "dd/MM/yyyy HH:mm:ss" of a broken-down time.
std::string FormatFields(const std::tm& tm) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%02d/%02d/%04d %02d:%02d:%02d", tm.tm_mday, tm.tm_mon + 1,
                tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}
}  // namespace

std::string FormatTimeText(int64_t unixSec) {
  time_t t = static_cast<time_t>(unixSec);
  std::tm tm{};
  localtime_r(&t, &tm);
  return FormatFields(tm);
}

std::string FormatUtcTimeText(int64_t unixSec) {
  time_t t = static_cast<time_t>(unixSec);
  std::tm tm{};
  gmtime_r(&t, &tm);
  return FormatFields(tm);
}

namespace {
struct Fields {
  int day, month, year, hour, minute, second;
};

std::optional<Fields> ReadFields(std::string_view s) {
  // dd/MM/yyyy HH:mm:ss
  static constexpr std::string_view pattern = "00/00/0000 00:00:00";
  if (s.size() != pattern.size()) return std::nullopt;
  for (size_t i = 0; i < s.size(); ++i) {
    if (pattern[i] == '0') {
      if (s[i] < '0' || s[i] > '9') return std::nullopt;
    } else if (s[i] != pattern[i]) {
      return std::nullopt;
    }
  }
  auto num = [&](size_t pos, size_t len) {
    int v = 0;
    for (size_t i = 0; i < len; ++i) v = v * 10 + (s[pos + i] - '0');
    return v;
  };
  Fields f{num(0, 2), num(3, 2), num(6, 4), num(11, 2), num(14, 2), num(17, 2)};
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (f.year < 1 || f.month < 1 || f.month > 12 || f.hour > 23 || f.minute > 59 || f.second > 59)
    return std::nullopt;
  bool leap = (f.year % 4 == 0 && f.year % 100 != 0) || f.year % 400 == 0;
  int maxDay = days[f.month - 1] + (f.month == 2 && leap ? 1 : 0);
  if (f.day < 1 || f.day > maxDay) return std::nullopt;
  return f;
}
}  // namespace

bool IsTimeText(std::string_view text) { return ReadFields(text).has_value(); }

std::optional<int64_t> ParseTimeText(std::string_view text) {
  auto f = ReadFields(text);
  if (!f) return std::nullopt;
  std::tm tm{};
  tm.tm_mday = f->day;
  tm.tm_mon = f->month - 1;
  tm.tm_year = f->year - 1900;
  tm.tm_hour = f->hour;
  tm.tm_min = f->minute;
  tm.tm_sec = f->second;
  tm.tm_isdst = -1;
  time_t t = mktime(&tm);
  if (t == static_cast<time_t>(-1)) return std::nullopt;
  return static_cast<int64_t>(t);
}

std::optional<int64_t> ParseUtcTimeText(std::string_view text) {
  auto f = ReadFields(text);
  if (!f) return std::nullopt;
  std::tm tm{};
  tm.tm_mday = f->day;
  tm.tm_mon = f->month - 1;
  tm.tm_year = f->year - 1900;
  tm.tm_hour = f->hour;
  tm.tm_min = f->minute;
  tm.tm_sec = f->second;
  return static_cast<int64_t>(timegm(&tm));
}

std::string FormatHttpDate(int64_t unixSec) {
  // Every reply carries one: formatted once a second per thread.
  thread_local int64_t lastSec = -1;
  thread_local std::string last;
  if (unixSec == lastSec) return last;
  time_t t = static_cast<time_t>(unixSec);
  std::tm tm{};
  gmtime_r(&t, &tm);
  static const char* wd[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* mon[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  char buf[40];
  std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d GMT", wd[tm.tm_wday], tm.tm_mday,
                mon[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
  lastSec = unixSec;
  last = buf;
  return last;
}

}  // namespace kelvra::server
