#pragma once
#include <chrono>
#include <string>

#include "engine/io/Clock.h"

namespace KelvraMatch {

// The date-time that stands for "unreadable" or "never": 1 January 1900, 00:00:00 UTC. It sorts
// before every real date and lies far enough back that any wait measured from it is long over,
// while differences from it stay inside the clock's range.
kelvra::DateTime EarliestTime();

// Now on the tamper-resistant clock (the server's time, carried on by the monotonic clock).
kelvra::DateTime CurrentTime();

// Seconds from `from` to `to` (negative when `to` is earlier), with fractions.
double SecondsBetween(kelvra::DateTime from, kelvra::DateTime to);

// The latest date-time a time text reads as: 31 December 2200, 23:59:59 UTC (the clock's
// nanoseconds reach a little further, so waits up to it can still be measured).
kelvra::DateTime LatestTime();

// A time text the server wrote (tournament dates, leaderboard rows): UTC, so every player sees
// the same instants and each is shown in the player's own zone (TimeText::Format). EarliestTime()
// for text that does not match the pattern, LatestTime() for a sound date after 2200.
kelvra::DateTime ParseTimeOrEarliest(const std::string& text);

}  // namespace KelvraMatch
