#include "play/TournamentCompleteUI.h"

#include "play/LevelStart.h"

#include "board/LevelManager.h"
#include "common/Theme.h"
#include "engine/audio/SoundBase.h"
#include "engine/core/Node.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "play/AnimationManager.h"
#include "play/BackToMainMenu.h"
#include "common/ValueText.h"
#include "engine/core/Handle.h"
#include "player/SaveManager.h"
#include "tournament/TournamentAPI.h"
#include "tournament/TournamentManager.h"

namespace KelvraMatch {

using kelvra::Node;
using kelvra::Rect;

namespace {

// A development start (--tournament-level) plays without a selected tournament: its levels go on
// one after another, without the server.
bool DevelopmentStart() { return !TournamentManager::selectedTourney; }

// Without a selected tournament there is no end to check, so a development start counts as
// running.
bool TournamentRunning() { return DevelopmentStart() || TournamentManager::IsCurrentTournamentAvailable(); }

}  // namespace

Node& TournamentCompleteUI::Build(Node& windowCanvas) {
  Node& window = windowCanvas.AddChild("MenuTourComplete");
  Theme::Dim(window);
  Node& panel = Theme::Panel(window, "Image", Rect{70, 380, 580, 560});
  Theme::Title(panel, "Title", "", Rect{20, 30, 540, 150}, Theme::kTitlePx);
  Theme::Label(panel, "Score", "", Rect{20, 190, 540, 60}, Theme::kHeadingPx);
  // The player's place on the tournament's leaderboard, once the win is saved.
  Theme::Label(panel, "Rank", "", Rect{20, 252, 540, 50}, Theme::kBodyPx);
  Theme::Label(panel, "Finished", "Well played! Your result is on the leaderboard.", Rect{40, 304, 500, 100},
               Theme::kBodyPx)
      .node()
      .SetActive(false);
  Theme::Button(panel, "MainMenu", "Menu", Rect{30, 420, 250, 100}, Theme::ButtonStyle::Blue);
  Theme::Button(panel, "Next", "Next level", Rect{300, 420, 250, 100}, Theme::ButtonStyle::Green);
  window.AddComponent<TournamentCompleteUI>();
  window.SetActive(false);
  return window;
}

void TournamentCompleteUI::OnCreate() {
  Node* panel = node().Find("Image");
  if (!panel) return;
  if (Node* n = panel->Find("Next")) nextButton = n->GetComponent<kelvra::Button>();
  if (Node* n = panel->Find("MainMenu")) mainMenuButton = n->GetComponent<kelvra::Button>();
  if (Node* n = panel->Find("Title")) currentLevelText = n->GetComponent<kelvra::Text>();
  if (Node* n = panel->Find("Rank")) rankText = n->GetComponent<kelvra::Text>();
  finishedObj = panel->Find("Finished");
  if (nextButton) nextButton->onClick.ConnectForever([this] { NextLevel(); });
  if (mainMenuButton) mainMenuButton->onClick.ConnectForever([this] { BackToMainMenu(); });
}

void TournamentCompleteUI::OnEnable() {
  // The level just won; the save below raises it.
  const int level = TournamentManager::currentTournamentLevel;
  const auto& selected = TournamentManager::selectedTourney;
  auto setText = [this](const std::string& text) {
    if (currentLevelText) currentLevelText->SetText(text);
  };
  auto showNext = [this](bool shown) {
    if (nextButton) nextButton->node().SetActive(shown);
  };
  auto showFinished = [this](bool shown) {
    if (finishedObj) finishedObj->SetActive(shown);
  };
  if (selected && level == selected->endLevel) {
    showNext(false);
    setText("FINISHED!");
    showFinished(true);
  } else {
    showNext(true);
    setText("LEVEL " + std::to_string(level) + "\nCOMPLETED");
    showFinished(false);
  }
  if (!TournamentRunning()) {
    showNext(false);
    setText("Tournament\nIs Over");
    showFinished(true);
  }
  if (Node* score = node().Find("Image/Score"))
    if (auto* text = score->GetComponent<kelvra::Text>()) text->SetText("Score " + std::to_string(LevelManager::TryInstance() ? LevelManager::Instance().score() : 0));
  if (rankText) rankText->SetText("");
  kelvra::SoundBase::Instance().PlaySound(kelvra::SoundBase::swish[0]);
  StartRoutine(SaveWonLevel());
}

std::string TournamentCompleteUI::RankText(const ConnectionResult& reply) {
  // "true#place#players": the description is the place, the parameter how many entered.
  if (!reply.Succeeded()) return "";
  const auto place = ValueText::ParseInt(reply.description);
  const auto players = reply.parameter ? ValueText::ParseInt(*reply.parameter) : std::nullopt;
  if (!place || *place < 1) return "";
  return "Rank " + std::to_string(*place) + (players && *players >= *place ? " of " + std::to_string(*players) : "");
}

void TournamentCompleteUI::ShowRank() {
  const auto& selected = TournamentManager::selectedTourney;
  if (!selected || SaveManager::userName.empty()) return;
  const kelvra::NodeHandle self = node().Handle();
  TournamentAPI::RunAdminAPI(AdminAPI::GetPlayerRank, selected->id + "," + SaveManager::userName,
                             [this, self](const ConnectionResult& reply) {
                               if (self.Alive() && rankText) rankText->SetText(RankText(reply));
                             });
}

kelvra::Routine TournamentCompleteUI::SaveWonLevel() {
  if (DevelopmentStart()) {
    TournamentManager::OnTournamentLevelUpdated(TournamentManager::currentTournamentLevel + 1);
    co_return;
  }
  // A save that follows the last one within a few seconds is held back by the save store; the
  // won level is saved once that has passed, so no win is lost.
  // A won level the server could not verify does not count: the player is told why (a request
  // that does not get through has its own window). Once it is in, the window says where the
  // player stands.
  const kelvra::NodeHandle self = node().Handle();
  auto answered = [this, self](const ConnectionResult& r) {
    if (r.Succeeded()) {
      if (self.Alive()) ShowRank();
    } else if (r.description != TournamentAPI::kConnectionErrorText) {
      AnimationManager::ShowMessage(r.description.empty() ? std::string(kUnreadableReplyText) : r.description);
    }
  };
  while (!TournamentManager::SaveProgress(answered)) co_await kelvra::WaitRealSeconds(0.25);
}

void TournamentCompleteUI::NextLevel() {
  if (!TournamentRunning()) return;
  node().SetActive(false);
  if (auto* lm = LevelManager::TryInstance()) LevelStart::Begin(*lm);
}

void TournamentCompleteUI::BackToMainMenu() {
  node().SetActive(false);
  KelvraMatch::BackToMainMenu::LoadMainMenu();
}

}  // namespace KelvraMatch
