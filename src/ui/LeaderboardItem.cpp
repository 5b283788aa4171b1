#include "ui/LeaderboardItem.h"

#include "engine/core/Node.h"
#include "engine/io/Clock.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "ui/MainMenuUI.h"
#include "ui/MenuNodes.h"

namespace KelvraMatch {

namespace {
kelvra::Text* TextAt(kelvra::Node& base, std::string_view path) { return menu::ComponentAt<kelvra::Text>(&base, path); }
}  // namespace

void LeaderboardItem::OnCreate() {
  // A copy's pointers would still name the template's labels: every copy finds its own.
  number = TextAt(node(), "Number");
  playerName = TextAt(node(), "PlayerName");
  levelText = TextAt(node(), "Level");
  finishedDateText = TextAt(node(), "FinishedDate");
  if (auto* button = node().GetComponent<kelvra::Button>())
    button->onClick.ConnectForever([this] {
      if (name.empty() || isBot) return;
      if (MainMenuUI* menu = MainMenuUI::TryInstance()) menu->WatchRun(name);
    });
}

void LeaderboardItem::Init(const LeaderboardData& data, int idx) {
  name = data.name;
  level = data.level;
  isBot = data.isBot;
  if (number) number->SetText(std::to_string(idx));
  if (playerName) playerName->SetText(data.name);
  if (levelText) levelText->SetText(std::to_string(data.level));
  if (finishedDateText) finishedDateText->SetText(FormatFinished(data.dateFinished));
}

void LeaderboardItem::SetMine(bool mine) {
  mine_ = mine;
  if (auto* image = node().GetComponent<kelvra::Image>())
    image->SetColor(mine ? kelvra::Color{176, 236, 150, 255} : kelvra::Color::White());
  if (playerName) {
    kelvra::TextStyle style = playerName->style();
    style.bold = mine;
    playerName->SetStyle(style);
  }
}

std::string LeaderboardItem::FormatFinished(kelvra::DateTime time) {
  const std::string full = kelvra::TimeText::Format(time);  // dd/MM/yyyy HH:mm:ss
  // A shorter text has no complete minute field and is returned whole. Otherwise characters 0-4
  // and 11-15 are kept: "07/03/2024 18:45:09" becomes "07/03 18:45".
  if (full.size() < 16) return full;
  return full.substr(0, 5) + " " + full.substr(11, 5);
}

}  // namespace KelvraMatch
