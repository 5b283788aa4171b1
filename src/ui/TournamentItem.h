#pragma once
#include <memory>
#include <string>

#include "engine/core/Behaviour.h"
#include "tournament/TourneyData.h"

namespace kelvra {
class Image;
class Node;
class Text;
}  // namespace kelvra

namespace KelvraMatch {

// The card of one tournament in the main menu's tournament browser: name, dates, the player's
// progress, the minimum campaign level, and for tournaments shorter than a day a countdown that
// ticks once a second. Its parts are found by name when it is created: "Icon", "Title",
// "MinLevel", "Progress", "LongDuration" (with "StartDate" and "EndDate") and "ShortDuration"
// (with "EndTime", the countdown, and its "Caption"; it ticks with every second left), and "Status", which says when the tournament
// is over, not started yet or closed.
class TournamentItem : public kelvra::Behaviour {
 public:
  TourneyData data;

  kelvra::Image* icon = nullptr;
  kelvra::Text* titleText = nullptr;
  kelvra::Text* startDateText = nullptr;
  kelvra::Text* endDateText = nullptr;
  kelvra::Text* progressText = nullptr;
  kelvra::Text* minLevelText = nullptr;
  kelvra::Text* statusText = nullptr;  // "Ended", "Not started yet" or "Closed" (the child "Status")
  kelvra::Node* longDurationParent = nullptr;
  kelvra::Node* shortDurationParent = nullptr;
  kelvra::Text* endTimeText = nullptr;
  bool isCountingShortDuration = false;
  float updateTime = 0;

  void Init(const TourneyData& tourney);
  void UpdateUI();
  void UpdateEndTime();

  // "Ended", "Not started yet", "Closed" or "" for a tournament at that time.
  static std::string StatusAt(const TourneyData& t, kelvra::DateTime now);

  // "hh:mm:ss" of a span under a day, seconds rounded down.
  static std::string FormatTimeLeft(double seconds);

 protected:
  void OnCreate() override;
  void Update() override;

 private:
  kelvra::Text* caption_ = nullptr;  // "Time left" above a running countdown
  long long shownSecondsLeft_ = 0;    // the whole seconds left the label shows
};

}  // namespace KelvraMatch
