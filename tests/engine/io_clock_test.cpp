// Time text, HTTP dates and the server clock.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "engine/core/Log.h"
#include "engine/io/Clock.h"

namespace kelvra {
namespace {

using namespace std::chrono;

// Sets the process time zone for one test (POSIX rules, so no time zone database is needed).
class ScopedTimeZone {
 public:
  // The old value is copied before setenv replaces it, because the pointer from getenv may not
  // survive the change. tzset then makes the C library read the new zone.
  explicit ScopedTimeZone(const char* tz) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    ::setenv("TZ", tz, 1);
    ::tzset();
  }
  ~ScopedTimeZone() {
    // A variable that was not set before is removed again rather than set to an empty text, which
    // is why old_ is optional.
    if (old_) ::setenv("TZ", old_->c_str(), 1); else ::unsetenv("TZ");
    ::tzset();
  }

 private:
  std::optional<std::string> old_;
};

// Builds the instant from calendar fields counted in UTC, so the expected values do not move with
// the zone a ScopedTimeZone has set.
DateTime Utc(int y, unsigned m, unsigned d, int h = 0, int mi = 0, int s = 0) {
  return sys_days{year{y} / month{m} / day{d}} + hours{h} + minutes{mi} + seconds{s};
}

TEST(TimeText, FormatsLocalTimeWithFixedSeparatorsAndParsesItBack) {
  struct Case {
    const char* tz;
    DateTime time;
    const char* text;
  };
  // POSIX zone texts count westwards, so CET-1 is one hour ahead of UTC and EST5 five hours
  // behind. 10:00 UTC in July becomes 12:00 with summer time added, and 03:30 on 1 January becomes
  // 22:30 of the year before.
  const Case cases[] = {
      {"UTC0", Utc(1970, 1, 1), "01/01/1970 00:00:00"},
      {"UTC0", Utc(2024, 2, 29, 13, 5, 9), "29/02/2024 13:05:09"},
      {"UTC0", Utc(1999, 12, 31, 23, 59, 59), "31/12/1999 23:59:59"},
      {"CET-1CEST,M3.5.0,M10.5.0/3", Utc(2024, 7, 1, 10), "01/07/2024 12:00:00"},  // summer time
      {"CET-1CEST,M3.5.0,M10.5.0/3", Utc(2024, 1, 1, 10), "01/01/2024 11:00:00"},
      {"EST5EDT,M3.2.0,M11.1.0", Utc(2025, 1, 1, 3, 30), "31/12/2024 22:30:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Must stay alive through both Format and Parse, since each of them works in local time.
    ScopedTimeZone tz(c.tz);
    EXPECT_EQ(TimeText::Format(c.time), c.text);
    EXPECT_EQ(TimeText::Format(c.time + milliseconds{999}), c.text);  // whole seconds
    EXPECT_EQ(TimeText::Parse(c.text), c.time);
  }
}

TEST(TimeText, RejectsEverythingButThePattern) {
  ScopedTimeZone tz("UTC0");
  // Wrong field widths, separators, stray characters and impossible dates are all refused, not
  // repaired. 1900 is no leap year because it divides by 100 but not by 400, and years 1899 and
  // 2201 fall outside the accepted range.
  const char* rejected[] = {
      "",                      "01/01/2024",            "1/01/2024 00:00:00",
      "01/1/2024 00:00:00",    "01/01/24 00:00:00",     "01/01/2024 0:00:00",
      "01/01/2024 00:00",      "01/01/2024 00:00:00 ",  " 01/01/2024 00:00:00",
      "01-01-2024 00:00:00",   "01/01/2024T00:00:00",   "01/01/2024 00.00.00",
      "01/01/2024\t00:00:00",  "2024/01/01 00:00:00",   "+1/01/2024 00:00:00",
      "01/01/2024 0a:00:00",   "00/01/2024 00:00:00",   "32/01/2024 00:00:00",
      "31/04/2024 00:00:00",   "29/02/2023 00:00:00",   "29/02/1900 00:00:00",
      "01/00/2024 00:00:00",   "01/13/2024 00:00:00",   "01/01/0000 00:00:00",
      "01/01/2024 24:00:00",   "01/01/2024 23:60:00",   "01/01/2024 23:59:60",
      "01/01/2024 12:00:00 PM", "01/01/2024 12:00:00Z",   "01/01/1899 00:00:00",
      "01/01/2201 00:00:00",   "01/01/9999 00:00:00",
  };
  for (const char* text : rejected) {
    SCOPED_TRACE(text);
    EXPECT_EQ(TimeText::Parse(text), std::nullopt);
  }
  // The explicit length of 20 takes in the zero byte after the 19 characters; built from a plain
  // pointer, the view would stop before it and be valid.
  EXPECT_EQ(TimeText::Parse(std::string_view("01/01/2024 00:00:00\0", 20)), std::nullopt);
  EXPECT_TRUE(TimeText::Parse("29/02/2000 00:00:00").has_value());  // leap century
}

TEST(HttpDate, ReadsTheThreeFormsAndRejectsOthers) {
  const DateTime expected = Utc(1994, 11, 6, 8, 49, 37);
  // The second form has a two-digit year, where 94 must become 1994, and the third pads the day
  // with a space. The last text shows that blanks and a carriage return around the date are
  // tolerated.
  for (const char* text : {"Sun, 06 Nov 1994 08:49:37 GMT", "Sunday, 06-Nov-94 08:49:37 GMT",
                           "Sun Nov  6 08:49:37 1994", " Sun, 06 Nov 1994 08:49:37 GMT\r"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(ParseHttpDate(text), expected);
  }
  for (const char* text : {"", "Sun, 06 Nov 1994 08:49:37 UTC", "Sun, 31 Nov 1994 08:49:37 GMT",
                           "Sun, 06 Nox 1994 08:49:37 GMT", "Sun, 06 Nov 1994 25:49:37 GMT",
                           "Xyz, 06 Nov 1994 08:49:37 GMT", "06 Nov 1994 08:49:37 GMT",
                           "Mon May 02 11:41:41 0103", "Sun, 06 Nov 9994 08:49:37 GMT"}) {  // no clock holds these
    SCOPED_TRACE(text);
    EXPECT_EQ(ParseHttpDate(text), std::nullopt);
  }
  // The half second is dropped, as the format holds whole seconds.
  EXPECT_EQ(FormatHttpDate(expected + milliseconds{500}), "Sun, 06 Nov 1994 08:49:37 GMT");
}

class ServerClockTest : public ::testing::Test {
 protected:
  ServerClockTest() {
    Log::SetEcho(false);
    // The source reads monoSec through this, so a test moves time by adding to the field and never
    // has to sleep.
    clock.SetMonotonicSource([this] { return monoSec; });
  }
  double monoSec = 1000.0;
  ServerClock clock;
  LogCapture log;
};

TEST_F(ServerClockTest, IsTheSystemClockUntilAReplyCame) {
  // The reading is bracketed by two system readings, which needs no tolerance.
  DateTime before = system_clock::now();
  DateTime now = clock.Now();
  DateTime after = system_clock::now();
  EXPECT_FALSE(clock.HasServerTime());
  EXPECT_LE(before, now);
  EXPECT_LE(now, after);
}

TEST_F(ServerClockTest, TheFirstDateIsHeldAgainstThePhonesClock) {
  // A phone set wrong by days is put right by the server; a first reply years away from it (a
  // grant planted for 2199 would run, or the lives stop) is logged and ignored, and the next one
  // still sets the clock.
  const DateTime now = time_point_cast<seconds>(system_clock::now());
  for (const DateTime wild : {Utc(2199, 1, 1), Utc(1970, 1, 1), now + hours{24 * 400}}) {
    clock.OnServerDate(FormatHttpDate(wild));
    EXPECT_FALSE(clock.HasServerTime());
    EXPECT_TRUE(log.Contains(FormatHttpDate(wild)));
  }
  clock.OnServerDate(FormatHttpDate(now - hours{24 * 3}));
  EXPECT_TRUE(clock.HasServerTime());
  EXPECT_EQ(clock.Now(), now - hours{24 * 3});
}

TEST_F(ServerClockTest, AdvancesWithTheMonotonicSourceFromTheLastServerDate) {
  // Dates of a fixed day near today (a first date must lie near the phone's clock).
  const DateTime day = floor<days>(system_clock::now()) - days{1};
  auto at = [day](int h, int mi) { return day + hours{h} + minutes{mi}; };
  const DateTime served = at(12, 0);
  clock.OnServerDate(FormatHttpDate(served));
  EXPECT_TRUE(clock.HasServerTime());
  EXPECT_EQ(clock.Now(), served);

  monoSec += 30 * 60 + 0.5;  // one life regeneration later
  EXPECT_EQ(clock.Now(), served + minutes{30} + milliseconds{500});

  // A date inside the second already shown keeps the clock; it never steps back a fraction.
  clock.OnServerDate(FormatHttpDate(at(12, 30)));
  EXPECT_EQ(clock.Now(), served + minutes{30} + milliseconds{500});

  // A server time within the allowed skew (the server's clock was corrected) takes over.
  const DateTime corrected = at(12, 29);
  clock.OnServerDate(FormatHttpDate(corrected));
  EXPECT_EQ(clock.Now(), corrected);

  // One far behind or far ahead is logged and ignored: it would stop or fill the lives.
  for (const std::string date : {std::string("Thu, 01 Jan 1970 00:00:00 GMT"), std::string("Fri, 01 Jan 2100 00:00:00 GMT"),
                                 FormatHttpDate(at(12, 35))}) {
    SCOPED_TRACE(date);
    clock.OnServerDate(date);
    EXPECT_EQ(clock.Now(), corrected);
    EXPECT_TRUE(log.Contains(date));
  }

  // An unreadable header changes nothing and is logged.
  clock.OnServerDate("yesterday");
  EXPECT_EQ(clock.Now(), corrected);
  EXPECT_TRUE(log.Contains("yesterday"));

  // Swapping the monotonic source keeps the current reading.
  clock.SetMonotonicSource([] { return 5.0; });
  EXPECT_EQ(clock.Now(), corrected);

  clock.SetNowForTest(Utc(2030, 1, 1));
  EXPECT_EQ(clock.Now(), Utc(2030, 1, 1));
  clock.Reset();
  EXPECT_FALSE(clock.HasServerTime());
}

}  // namespace
}  // namespace kelvra
