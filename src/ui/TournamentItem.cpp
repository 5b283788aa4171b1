#include "ui/TournamentItem.h"

#include <cmath>
#include <cstdio>

#include "engine/core/Node.h"
#include "engine/core/Time.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "ui/MenuNodes.h"
#include "common/DateTimes.h"

namespace KelvraMatch {

namespace {

constexpr double kDaySec = 24 * 3600.0;

kelvra::Text* TextAt(kelvra::Node& base, std::string_view path) { return menu::ComponentAt<kelvra::Text>(&base, path); }

// Lets a card leave out parts: a text that was not found is skipped.
void SetText(kelvra::Text* text, const std::string& value) {
  if (text) text->SetText(value);
}

}  // namespace

void TournamentItem::OnCreate() {
  kelvra::Node& self = node();
  if (kelvra::Node* n = self.Find("Icon")) icon = n->GetComponent<kelvra::Image>();
  titleText = TextAt(self, "Title");
  minLevelText = TextAt(self, "MinLevel");
  statusText = TextAt(self, "Status");
  progressText = TextAt(self, "Progress");
  longDurationParent = self.Find("LongDuration");
  shortDurationParent = self.Find("ShortDuration");
  if (longDurationParent) {
    startDateText = TextAt(*longDurationParent, "StartDate");
    endDateText = TextAt(*longDurationParent, "EndDate");
  }
  if (shortDurationParent) {
    endTimeText = TextAt(*shortDurationParent, "EndTime");
    caption_ = TextAt(*shortDurationParent, "Caption");
  }
}

void TournamentItem::Init(const TourneyData& tourney) {
  data = tourney;
  UpdateUI();
}

void TournamentItem::UpdateUI() {
  SetText(titleText, data.name);
  SetText(startDateText, kelvra::TimeText::Format(data.startDate));
  SetText(endDateText, kelvra::TimeText::Format(data.endDate));
  if (progressText) {
    progressText->node().SetActive(data.currentLevel > 0);
    progressText->SetText(data.isFinished() ? "Finished" : "Level " + std::to_string(data.currentLevel));
  }
  SetText(minLevelText, "Min Campaign Level: " + std::to_string(data.minCampaignLevel));
  SetText(statusText, StatusAt(data, CurrentTime()));
  const double durationSec = SecondsBetween(data.startDate, data.endDate);
  const double leftSec = SecondsBetween(CurrentTime(), data.endDate);
  if (longDurationParent) longDurationParent->SetActive(durationSec >= kDaySec);
  if (shortDurationParent) shortDurationParent->SetActive(durationSec < kDaySec);
  isCountingShortDuration = leftSec < kDaySec;
  updateTime = 0;
  UpdateEndTime();
}

void TournamentItem::UpdateEndTime() {
  const double leftSec = SecondsBetween(CurrentTime(), data.endDate);
  shownSecondsLeft_ = static_cast<long long>(std::floor(leftSec));
  if (caption_) caption_->SetText(leftSec >= kDaySec || leftSec <= 0 ? "" : "Time left");
  if (leftSec >= kDaySec) {
    // A tournament shorter than a day with a day or more to run has not started yet.
    SetText(endTimeText, "Start on\n" + kelvra::TimeText::Format(data.startDate));
    isCountingShortDuration = false;
  } else if (leftSec > 0) {
    SetText(endTimeText, FormatTimeLeft(leftSec));
    isCountingShortDuration = true;
  } else {
    SetText(endTimeText, "Tournament\nis over");
    isCountingShortDuration = false;
    SetText(statusText, StatusAt(data, CurrentTime()));
  }
}

std::string TournamentItem::StatusAt(const TourneyData& t, kelvra::DateTime now) {
  if (SecondsBetween(now, t.endDate) <= 0) return "Ended";
  if (SecondsBetween(t.startDate, now) <= 0) return "Not started yet";
  if (!t.isAvailable) return "Closed";
  return "";
}

void TournamentItem::Update() {
  if (!isCountingShortDuration) return;
  // The label changes with every whole second left, read from the clock: frames that do not fall
  // on the second (a calm or idle screen) neither slow the countdown nor make it skip a second.
  updateTime += kelvra::Time::UnscaledDelta();
  const auto left = static_cast<long long>(std::floor(SecondsBetween(CurrentTime(), data.endDate)));
  if (left != shownSecondsLeft_ || updateTime >= 1.0f) {
    updateTime = 0;
    UpdateEndTime();
  }
}

// 3725.9 becomes 3725 and gives "01:02:05". Zero and negative spans give "00:00:00"; hours are not
// wrapped at 24.
std::string TournamentItem::FormatTimeLeft(double seconds) {
  const long total = seconds <= 0 ? 0 : static_cast<long>(std::floor(seconds));
  char text[64];
  std::snprintf(text, sizeof text, "%02ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
  return text;
}

}  // namespace KelvraMatch
