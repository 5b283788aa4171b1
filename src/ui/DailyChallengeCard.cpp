#include "ui/DailyChallengeCard.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <utility>

#include "common/Theme.h"
#include "common/ValueText.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Scenes.h"
#include "engine/core/Time.h"
#include "engine/io/Clock.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Layout.h"
#include "engine/ui/Text.h"
#include "online/Connection.h"
#include "play/LevelStart.h"

namespace KelvraMatch {

namespace {
constexpr int kRankingOrder = 450;  // over the menu, under the confirmation windows
constexpr float kRowHeight = 54;
constexpr kelvra::Color kNoRow{0, 0, 0, 0};
constexpr kelvra::Color kMyRow{232, 112, 36, 255};

void Set(kelvra::Text* text, const std::string& value) {
  if (text) text->SetText(value);
}

// The day's challenge ends with its UTC day: until the server has said so, the time left is the
// time to midnight UTC on the game's clock (the server's, once a reply has set it).
double SecondsToUtcMidnight() {
  constexpr long long kDay = 24 * 3600;
  const auto now = kelvra::ServerClock::Make().Now().time_since_epoch();
  const long long sec = std::chrono::duration_cast<std::chrono::seconds>(now).count();
  return static_cast<double>(kDay - ((sec % kDay) + kDay) % kDay);
}
}  // namespace

DailyChallengeCard& DailyChallengeCard::Build(kelvra::Node& panel, kelvra::Node& screen, const kelvra::Rect& rect) {
  kelvra::Node& card = Theme::Panel(panel, "DailyChallenge", rect, Theme::PanelStyle::Cream);
  Theme::Label(card, "Title", "Daily challenge", {20, 8, 300, 50}, Theme::kBodyPx, Theme::kTextDark,
               kelvra::TextAlign::Left);
  kelvra::Text& level = Theme::Label(card, "Level", "", {20, 60, 310, 44}, Theme::kSmallPx, Theme::kTextDark,
                                     kelvra::TextAlign::Left);
  kelvra::Text& left = Theme::Label(card, "TimeLeft", "", {20, 104, 310, 44}, Theme::kSmallPx,
                                    kelvra::Color{200, 70, 30, 255}, kelvra::TextAlign::Left);
  kelvra::Button& play = Theme::Button(card, "Play", "Play", {rect.w - 190, 10, 170, 68}, Theme::ButtonStyle::Green);
  kelvra::Button& open =
      Theme::Button(card, "Ranking", "Ranking", {rect.w - 190, rect.h - 78, 170, 68}, Theme::ButtonStyle::Blue);

  kelvra::Node& window = screen.AddChild("DailyRanking");
  window.SetSortingOrder(kRankingOrder);
  kelvra::Layout::Stretch(window);
  Theme::Dim(window);
  kelvra::Node& frame = Theme::Panel(window, "Frame", Theme::Centered(window, {600, 960}));
  Theme::Title(frame, "Title", "Daily challenge", {0, 30, 600, 80}, Theme::kHeadingPx);
  kelvra::Text& day = Theme::Label(frame, "Day", "", {40, 120, 520, 50}, Theme::kSmallPx);
  kelvra::Node& list = frame.AddChild("Rows");
  kelvra::Layout::Place(list, {40, 180, 520, kRowHeight * kRowsShown});
  kelvra::Button& today = Theme::Button(frame, "Today", "Today", {40, 750, 250, 90}, Theme::ButtonStyle::Green);
  kelvra::Button& yesterday =
      Theme::Button(frame, "Yesterday", "Yesterday", {310, 750, 250, 90}, Theme::ButtonStyle::Orange);
  kelvra::Button& close = Theme::Button(frame, "Close", "Close", {175, 850, 250, 90}, Theme::ButtonStyle::Gray);

  DailyChallengeCard& self = card.AddComponent<DailyChallengeCard>();
  for (std::size_t i = 0; i < kRowsShown; ++i) {
    kelvra::Node& row = list.AddChild("Row" + std::to_string(i + 1));
    kelvra::Layout::Place(row, {0, kRowHeight * static_cast<float>(i), 520, kRowHeight - 4});
    auto& back = row.AddComponent<kelvra::Image>();
    back.SetColor(kNoRow);
    self.rowBacks_.push_back(&back);
    self.rows_.push_back(&Theme::Label(row, "Text", "", {10, 0, 500, kRowHeight - 4}, Theme::kSmallPx,
                                       Theme::kTextDark, kelvra::TextAlign::Left));
  }
  window.SetActive(false);

  self.level_ = &level;
  self.timeLeft_ = &left;
  self.play_ = &play.node();
  self.rankingButton_ = &open.node();
  self.ranking_ = &window;
  self.rankingDay_ = &day;
  play.onClick.ConnectForever([&self] { self.Play(); });
  open.onClick.ConnectForever([&self] { self.ShowRanking(false); });
  today.onClick.ConnectForever([&self] { self.ShowRanking(false); });
  yesterday.onClick.ConnectForever([&self] { self.ShowRanking(true); });
  close.onClick.ConnectForever([&self] { self.HideRanking(); });
  return self;
}

void DailyChallengeCard::OnEnable() {
  if (usedThisRun) return Refresh();
  // Nothing is asked until the player uses the card: the menu's own requests stay as they are.
  Set(level_, "Today's level and ranking");
  secondsLeft_ = SecondsToUtcMidnight();
  sinceTick_ = 0;
  Set(timeLeft_, TimeLeftText(secondsLeft_));
  ShowButtons();
}

void DailyChallengeCard::ShowButtons() {
  // Played already: the ranking, not Play.
  const bool played = today_ && today_->Played();
  if (play_) play_->SetActive(!played);
  if (rankingButton_) rankingButton_->SetActive(true);
}

void DailyChallengeCard::Refresh() {
  usedThisRun = true;
  Set(timeLeft_, "");
  secondsLeft_ = -1;
  kelvra::Node* self = &node();
  DailyChallengeAPI::GetChallenge("", [self](const ConnectionResult& r) {
    auto* card = self->GetComponent<DailyChallengeCard>();
    if (!card) return;
    if (!card->ShowChallenge(r)) {
      card->playWhenKnown_ = false;
      Set(card->level_, "Not available now");
      return;
    }
    if (std::exchange(card->playWhenKnown_, false)) card->StartChallenge();
  });
}

bool DailyChallengeCard::ShowChallenge(const ConnectionResult& reply) {
  auto info = ReadDailyChallenge(reply);
  if (!info) return false;
  today_ = info;
  secondsLeft_ = info->secondsLeft;
  Set(level_, info->Played() ? "Played today · your score " + std::to_string(info->myScore)
                             : "Level " + std::to_string(info->level));
  sinceTick_ = 0;
  Set(timeLeft_, TimeLeftText(secondsLeft_));
  ShowButtons();
  // Today's ranking, open before the day was known, is named with it now.
  if (ranking_ && ranking_->activeSelf() && !yesterdayShown_) Set(rankingDay_, "Today's ranking, " + info->day);
  return true;
}

void DailyChallengeCard::Play() {
  if (!today_ || secondsLeft_ <= 0) {
    playWhenKnown_ = true;
    return Refresh();
  }
  StartChallenge();
}

void DailyChallengeCard::StartChallenge() {
  if (!today_) return;
  if (today_->Played()) {
    Set(level_, "You have played today's challenge");
    return;
  }
  kelvra::Log::Trace("Daily challenge: level " + std::to_string(today_->level) + " of " + today_->day);
  LevelStart::daily = LevelStart::Daily{today_->day, today_->level};
  kelvra::Scenes::Load("daily");
}

void DailyChallengeCard::Update() {
  if (secondsLeft_ < 0) return;
  sinceTick_ += kelvra::Time::UnscaledDelta();
  if (sinceTick_ < 1.0f) return;
  secondsLeft_ = std::max(0.0, secondsLeft_ - sinceTick_);
  sinceTick_ = 0;
  Set(timeLeft_, TimeLeftText(secondsLeft_));
  // A new day brings a new challenge.
  if (secondsLeft_ > 0) return;
  if (usedThisRun) return Refresh();
  secondsLeft_ = SecondsToUtcMidnight();
}

std::string DailyChallengeCard::TimeLeftText(double seconds) {
  const long total = seconds <= 0 ? 0 : static_cast<long>(std::floor(seconds));
  char text[64];
  std::snprintf(text, sizeof text, "Ends in %02ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
  return text;
}

void DailyChallengeCard::ShowRanking(bool yesterday) {
  if (!ranking_) return;
  if (!ranking_->activeSelf()) Refresh();
  ranking_->SetActive(true);
  yesterdayShown_ = yesterday;
  Set(rankingDay_, yesterday ? "Yesterday's final ranking" : "Today's ranking");
  ShowRankingRows("", yesterday);
  Set(rows_.empty() ? nullptr : rows_[0], "");
  kelvra::Node* self = &node();
  DailyChallengeAPI::GetLeaderboard(yesterday ? "yesterday" : "today", 1, [self, yesterday](const ConnectionResult& r) {
    auto* card = self->GetComponent<DailyChallengeCard>();
    if (!card) return;
    if (!r.Succeeded()) {
      card->ShowRankingRows("", yesterday);
      Set(card->rows_.empty() ? nullptr : card->rows_[0], r.description);
      return;
    }
    card->ShowRankingRows(r.description, yesterday);
  });
}

void DailyChallengeCard::ShowRankingRows(const std::string& rows, bool final) {
  std::size_t place = 0;
  for (const auto& line : ValueText::Split(rows, '\n')) {
    auto cells = ValueText::Split(line, '#');
    if (cells.size() < 2 || place >= rows_.size()) continue;
    const bool mine = !Connection::userName.empty() && cells[0] == Connection::userName;
    Set(rows_[place], std::to_string(place + 1) + ". " + cells[0] + " " + cells[1]);
    MarkRow(place, mine);
    ++place;
  }
  if (place == 0 && !rows_.empty()) {
    Set(rows_[0], final ? "Nobody scored that day." : "No scores yet today. Be the first!");
    MarkRow(0, false);
    place = 1;
  }
  for (; place < rows_.size(); ++place) {
    Set(rows_[place], "");
    MarkRow(place, false);
  }
  const std::string day = today_ ? today_->day : "";
  Set(rankingDay_, final ? "Yesterday's final ranking" : "Today's ranking" + (day.empty() ? "" : ", " + day));
}

void DailyChallengeCard::MarkRow(std::size_t row, bool mine) {
  rowBacks_[row]->SetColor(mine ? kMyRow : kNoRow);
  rows_[row]->SetColor(mine ? Theme::kTextLight : Theme::kTextDark);
}

bool DailyChallengeCard::RowMarked(std::size_t row) const {
  return row < rowBacks_.size() && rowBacks_[row]->color().a != 0;
}

void DailyChallengeCard::HideRanking() {
  if (ranking_) ranking_->SetActive(false);
}

}  // namespace KelvraMatch
