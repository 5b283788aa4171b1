#pragma once
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/Singleton.h"

namespace kelvra {

using DateTime = std::chrono::system_clock::time_point;

// The time text "dd/MM/yyyy HH:mm:ss" in local time, with "/" and ":" whatever the locale.
struct TimeText {
  static constexpr const char* kPattern = "dd/MM/yyyy HH:mm:ss";
  static std::string Format(DateTime time);  // whole seconds, rounded down
  // Strictly the pattern: 19 characters, digits where the pattern has digits, a real calendar
  // date from 1900 to 2200 and a valid time of day. Anything else gives nullopt.
  static std::optional<DateTime> Parse(std::string_view text);
  // The same pattern in UTC, for times this program writes and reads back itself, so the same
  // instant reads the same in every time zone.
  static std::string FormatUtc(DateTime time);
  static std::optional<DateTime> ParseUtc(std::string_view text);
};

// HTTP dates. Parse accepts the three forms a client must read (IMF-fixdate
// "Sun, 06 Nov 1994 08:49:37 GMT", the RFC 850 form and the asctime form); Format writes IMF-fixdate.
std::optional<DateTime> ParseHttpDate(std::string_view text);
std::string FormatHttpDate(DateTime time);

// The tamper-resistant clock: the server's time, taken from the Date header of the last reply and
// advanced by the monotonic clock since that reply arrived, so changing the phone's clock does not
// move it. Until a reply has come it is the system clock. Main thread only.
// The clock of the run (Instance(), fed by HttpClient::Instance()) is the first one made on the
// thread; a test's own clock made beside it is not published.
class ServerClock : public Singleton<ServerClock> {
 public:
  ServerClock();
  static ServerClock& Make();  // the clock of the run, made when the thread has none yet

  DateTime Now() const;
  bool HasServerTime() const { return anchored_; }

  // How far a later reply's date may differ from what the clock shows before it is distrusted.
  static constexpr double kMaxSkewSec = 120.0;
  // How far the first reply's date may differ from the phone's own clock: a phone set wrong by
  // days (to fill the lives) is put right; a date years off is no clock's error but a wrong reply.
  static constexpr double kMaxFirstSkewSec = 366.0 * 24 * 3600;

  // Takes the Date header of a reply. An unreadable header is logged and ignored. The first
  // readable date within kMaxFirstSkewSec of the phone's clock sets the clock; after that a date
  // more than kMaxSkewSec behind or ahead of the clock (which the monotonic clock carries on) is
  // logged and ignored, so one odd reply can neither fill the lives nor stop them. Since the header has whole seconds, a date within the
  // second the clock already shows keeps the clock as it is, so it never steps back by a fraction.
  void OnServerDate(const std::string& httpDateHeader);

  // Seconds from any fixed origin that never go backwards (the boot-time clock by default, which
  // also counts time spent suspended). Tests pass the
  // engine's virtual clock; the reading at the last reply is carried over, so Now() does not jump.
  void SetMonotonicSource(std::function<double()> secondsSource);
  void SetNowForTest(DateTime now);  // anchors the clock as a reply with this date would
  void Reset();                      // back to the system clock (keeps the monotonic source)

 private:
  void Anchor(DateTime serverTime);
  std::function<double()> monotonic_;
  bool anchored_ = false;
  DateTime anchorTime_{};
  double anchorMonotonicSec_ = 0;
};

}  // namespace kelvra
