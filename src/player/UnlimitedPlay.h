#pragma once
#include <chrono>
#include <string>

#include "engine/io/Clock.h"

namespace KelvraMatch {

// An unlimited-play grant: levels start without lives from `usedTime` for `duration` minutes.
// Grant text: start time "dd/MM/yyyy HH:mm:ss" in UTC, ",", minutes in decimal
// ("05/03/2024 14:07:09,90").
class UnlimitedPlay {
 public:
  static constexpr int kMaxMinutes = 10 * 366 * 24 * 60;  // ten years; longer counts as this
  static int ClampMinutes(long long minutes);              // into 0..kMaxMinutes

  UnlimitedPlay() = default;                          // the empty grant (never valid)
  explicit UnlimitedPlay(int durationMinutes);        // starts now (tamper-resistant clock)
  explicit UnlimitedPlay(const std::string& savedData);  // reads grant text; "" is the empty grant

  kelvra::DateTime usedTime{};
  int duration = 0;  // minutes

  // A start further ahead of now than a clock's skew (kStartSkewSec) makes no grant: a row written
  // with a date to come would otherwise grant play until then.
  static constexpr double kStartSkewSec = 120;
  // End of the grant minus now; negative once it has ended, or when it starts ahead of now.
  std::chrono::duration<double> GetTimeLeft() const;
  // More than 0 minutes and more than 0 seconds left.
  bool IsStillValid() const;
  std::string ToString() const;
  void Extend(int minutes);  // adds minutes, kept within 0..kMaxMinutes
};

}  // namespace KelvraMatch
