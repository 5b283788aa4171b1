#include "ui/DailyChallengeCard.h"

#include <cmath>
#include <cstdio>

#include "common/Theme.h"
#include "common/ValueText.h"
#include "engine/core/Node.h"
#include "engine/core/Time.h"
#include "engine/ui/Button.h"
#include "engine/ui/Layout.h"
#include "engine/ui/Text.h"
#include "online/Connection.h"

namespace KelvraMatch {

namespace {
constexpr int kRankingOrder = 450;  // over the menu, under the confirmation windows
constexpr size_t kRowsShown = 10;

void Set(kelvra::Text* text, const std::string& value) {
  if (text) text->SetText(value);
}
}  // namespace

DailyChallengeCard& DailyChallengeCard::Build(kelvra::Node& panel, kelvra::Node& screen, const kelvra::Rect& rect) {
  kelvra::Node& card = Theme::Panel(panel, "DailyChallenge", rect, Theme::PanelStyle::Cream);
  Theme::Label(card, "Title", "Daily challenge", {20, 8, 300, 50}, Theme::kBodyPx, Theme::kTextDark,
               kelvra::TextAlign::Left);
  kelvra::Text& level = Theme::Label(card, "Level", "", {20, 60, 300, 44}, Theme::kSmallPx, Theme::kTextDark,
                                     kelvra::TextAlign::Left);
  kelvra::Text& left = Theme::Label(card, "TimeLeft", "", {20, 104, 300, 44}, Theme::kSmallPx,
                                    kelvra::Color{200, 70, 30, 255}, kelvra::TextAlign::Left);
  kelvra::Button& open =
      Theme::Button(card, "Ranking", "Open", {rect.w - 190, (rect.h - 84) / 2, 170, 84}, Theme::ButtonStyle::Blue);

  kelvra::Node& window = screen.AddChild("DailyRanking");
  window.SetSortingOrder(kRankingOrder);
  kelvra::Layout::Stretch(window);
  Theme::Dim(window);
  kelvra::Node& frame = Theme::Panel(window, "Frame", Theme::Centered(window, {600, 960}));
  Theme::Title(frame, "Title", "Daily challenge", {0, 30, 600, 80}, Theme::kHeadingPx);
  kelvra::Text& day = Theme::Label(frame, "Day", "", {40, 120, 520, 50}, Theme::kSmallPx);
  kelvra::Text& rows = Theme::Label(frame, "Rows", "", {50, 180, 500, 560}, Theme::kSmallPx, Theme::kTextDark,
                                    kelvra::TextAlign::Left);
  kelvra::Button& today = Theme::Button(frame, "Today", "Today", {40, 750, 250, 90}, Theme::ButtonStyle::Green);
  kelvra::Button& yesterday =
      Theme::Button(frame, "Yesterday", "Yesterday", {310, 750, 250, 90}, Theme::ButtonStyle::Orange);
  kelvra::Button& close = Theme::Button(frame, "Close", "Close", {175, 850, 250, 90}, Theme::ButtonStyle::Gray);
  window.SetActive(false);

  DailyChallengeCard& self = card.AddComponent<DailyChallengeCard>();
  self.level_ = &level;
  self.timeLeft_ = &left;
  self.ranking_ = &window;
  self.rankingDay_ = &day;
  self.rankingRows_ = &rows;
  open.onClick.ConnectForever([&self] { self.ShowRanking(false); });
  today.onClick.ConnectForever([&self] { self.ShowRanking(false); });
  yesterday.onClick.ConnectForever([&self] { self.ShowRanking(true); });
  close.onClick.ConnectForever([&self] { self.HideRanking(); });
  return self;
}

void DailyChallengeCard::OnEnable() {
  // Nothing is asked until the player opens the card: the menu's own requests stay as they are.
  Set(level_, "Today's level and ranking");
}

void DailyChallengeCard::Refresh() {
  Set(timeLeft_, "");
  secondsLeft_ = -1;
  kelvra::Node* self = &node();
  Connection::QuietCampaign("GetDailyChallenge", "", [self](const ConnectionResult& r) {
    auto* card = self->GetComponent<DailyChallengeCard>();
    if (!card) return;
    if (!r.Succeeded() || !card->ShowChallenge(r.description, r.parameter.value_or("")))
      Set(card->level_, "Not available now");
  });
}

bool DailyChallengeCard::ShowChallenge(const std::string& day, const std::string& parameter) {
  auto fields = ValueText::Split(parameter, ',');
  if (day.empty() || fields.size() != 3) return false;
  try {
    const int level = std::stoi(fields[0]);
    secondsLeft_ = std::stod(fields[1]);
    const long long mine = std::stoll(fields[2]);
    played_ = mine >= 0;
    day_ = day;
    Set(level_, "Level " + std::to_string(level) + (played_ ? " · your score " + std::to_string(mine) : ""));
  } catch (const std::exception&) {
    return false;
  }
  sinceTick_ = 0;
  Set(timeLeft_, TimeLeftText(secondsLeft_));
  return true;
}

void DailyChallengeCard::Update() {
  if (secondsLeft_ < 0) return;
  sinceTick_ += kelvra::Time::UnscaledDelta();
  if (sinceTick_ < 1.0f) return;
  secondsLeft_ = std::max(0.0, secondsLeft_ - sinceTick_);
  sinceTick_ = 0;
  Set(timeLeft_, TimeLeftText(secondsLeft_));
  // A new day brings a new challenge.
  if (secondsLeft_ <= 0 && ranking_ && ranking_->activeSelf()) Refresh();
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
  Set(rankingDay_, yesterday ? "Yesterday's final ranking" : "Today's ranking");
  Set(rankingRows_, "");
  kelvra::Node* self = &node();
  Connection::QuietCampaign("GetDailyLeaderboard", std::string(yesterday ? "yesterday" : "today") + ",1",
                       [self, yesterday](const ConnectionResult& r) {
                         auto* card = self->GetComponent<DailyChallengeCard>();
                         if (!card) return;
                         if (!r.Succeeded()) {
                           Set(card->rankingRows_, r.description);
                           return;
                         }
                         card->ShowRankingRows(r.description, yesterday);
                       });
}

void DailyChallengeCard::ShowRankingRows(const std::string& rows, bool final) {
  std::string text;
  size_t place = 0;
  for (const auto& line : ValueText::Split(rows, '\n')) {
    auto cells = ValueText::Split(line, '#');
    if (cells.size() < 2 || place >= kRowsShown) continue;
    text += (text.empty() ? "" : "\n") + std::to_string(++place) + ". " + cells[0] + " " + cells[1];
  }
  if (text.empty()) text = final ? "Nobody scored that day." : "No scores yet today. Be the first!";
  Set(rankingDay_, final ? "Yesterday's final ranking" : "Today's ranking" + (day_.empty() ? "" : ", " + day_));
  Set(rankingRows_, text);
}

void DailyChallengeCard::HideRanking() {
  if (ranking_) ranking_->SetActive(false);
}

}  // namespace KelvraMatch
