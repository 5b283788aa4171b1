#include "play/LevelWindows.h"

#include "board/LevelManager.h"
#include "engine/audio/SoundBase.h"
#include "engine/core/Engine.h"
#include "engine/core/Node.h"
#include "engine/core/Time.h"
#include "engine/io/Preferences.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "board/BoardEffects.h"
#include "play/BackToMainMenu.h"
#include "play/InitScript.h"
#include "play/TournamentCompleteUI.h"
#include "common/Theme.h"

namespace KelvraMatch {

using kelvra::Node;
using kelvra::Rect;

namespace {

Node* Global() { return kelvra::Engine::Exists() ? kelvra::Engine::Find("**/CanvasGlobal") : nullptr; }
Node* Banners() { return kelvra::Engine::Exists() ? kelvra::Engine::Find("**/Canvas") : nullptr; }

Node* Window(const std::string& name) {
  Node* g = Global();
  return g ? g->Find(name) : nullptr;
}

LevelManager* LM() { return LevelManager::THIS; }

void SetState(GameState s) {
  if (LM()) LM()->SetGameStatus(s);
}

Node& MakeWindow(Node& global, const std::string& name, const std::string& title, float height) {
  Node& w = global.AddChild(name);
  Theme::Dim(w);
  Node& panel = Theme::Panel(w, "Image", Rect{70, 640 - height / 2, 580, height});
  Theme::Title(panel, "Title", title, Rect{20, 24, 540, 80});
  w.AddComponent<LevelWindow>(name);
  w.SetActive(false);
  return w;
}

void AddButton(Node& panel, const std::string& name, const std::string& label, Rect r, Theme::ButtonStyle style,
               void (*action)()) {
  auto& b = Theme::Button(panel, name, label, r, style);
  b.onClick.ConnectForever([action] {
    kelvra::SoundBase::Instance().PlaySound(kelvra::SoundBase::click);
    action();
  });
}

void NextLevel() {
  auto* lm = LM();
  if (!lm) return;
  LevelWindows::Close(lm->isTournament ? "MenuTourComplete" : "MenuComplete");
  if (!lm->isTournament) {
    kelvra::Preferences::Instance().SetInt(GameTypeName(InitScript::currentGameType) + std::string("_OpenLevel"),
                                           lm->currentLevel + 1);
  }
  SetState(GameState::PrepareGame);
}

void Again() {
  LevelWindows::Close("MenuFailed");
  if (LM()) LM()->RestartGame();
  SetState(GameState::PrepareGame);
}

void BackToMap() {
  for (const char* n : {"MenuComplete", "MenuTourComplete", "MenuFailed", "MenuPause"}) LevelWindows::Close(n);
  kelvra::Time::SetScale(1);
  SetState(GameState::Map);
  // A tournament scene has no map: its way back is the main menu.
  if (LM() && LM()->isTournament) BackToMainMenu::LoadMainMenu();
}

void Resume() {
  LevelWindows::Close("MenuPause");
  kelvra::Time::SetScale(1);
  if (LM() && LM()->gameStatus() == GameState::Pause) SetState(GameState::Playing);
}

void PlayOpenLevel() {
  LevelWindows::Close("MenuPlay");
  SetState(GameState::PrepareGame);
}

void CloseMessage() { LevelWindows::Close("MessageBox"); }
void CloseMenuPlay() { LevelWindows::Close("MenuPlay"); }
void CloseRate() {
  kelvra::Preferences::Instance().SetInt("Rated", 1);
  LevelWindows::Close("Rate");
}

}  // namespace

void LevelWindows::Build(Node& scene) {
  Node& canvas = scene.Find("Canvas") ? *scene.Find("Canvas") : scene.AddChild("Canvas");
  canvas.SetSortingOrder(20);
  // Banners over the board.
  auto banner = [&](const std::string& name, const std::string& text, float y, kelvra::Color color) {
    Node& b = canvas.AddChild(name);
    auto& t = Theme::Title(b, "Text", text, Rect{0, y - 60, 720, 120}, 64);
    t.SetColor(color);
    b.AddComponent<TimedHide>();
    b.SetActive(false);
  };
  banner("PrePlay", "", 600, Theme::kAccent);
  banner("PreCompleteBanner", "Level complete!", 600, Theme::kAccent);
  banner("NoMoreMatches", "No more matches", 640, kelvra::Color{255, 255, 255, 255});
  banner("gratzWord1", "Good!", 560, kelvra::Color{120, 255, 140, 255});
  banner("gratzWord2", "Great!", 560, kelvra::Color{120, 210, 255, 255});
  banner("gratzWord3", "Excellent!", 560, kelvra::Color{255, 150, 220, 255});
  canvas.Find("PrePlay")->AddComponent<LevelWindow>("PrePlay");

  Node& global = scene.AddChild("CanvasGlobal");
  global.SetSortingOrder(30);
  {
    Node& w = MakeWindow(global, "MenuComplete", "Level complete", 560);
    Node& p = *w.Find("Image");
    Theme::Title(p, "Stars", "", Rect{20, 120, 540, 90}, 72).SetColor(Theme::kAccent);
    Theme::Label(p, "Score", "", Rect{20, 220, 540, 60}, Theme::kHeadingPx);
    AddButton(p, "Next", "Next", Rect{300, 420, 240, 100}, Theme::ButtonStyle::Green, NextLevel);
    AddButton(p, "Close", "Map", Rect{40, 420, 240, 100}, Theme::ButtonStyle::Blue, BackToMap);
  }
  TournamentCompleteUI::Build(global);
  {
    Node& w = MakeWindow(global, "MenuFailed", "Level failed", 520);
    Node& p = *w.Find("Image");
    Theme::Label(p, "Reason", "", Rect{20, 130, 540, 160}, Theme::kBodyPx);
    AddButton(p, "Again", "Again", Rect{300, 380, 240, 100}, Theme::ButtonStyle::Green, Again);
    AddButton(p, "Close", "Map", Rect{40, 380, 240, 100}, Theme::ButtonStyle::Blue, BackToMap);
  }
  {
    Node& w = MakeWindow(global, "MenuPause", "Paused", 460);
    Node& p = *w.Find("Image");
    AddButton(p, "Play", "Resume", Rect{150, 150, 280, 100}, Theme::ButtonStyle::Green, Resume);
    AddButton(p, "Close", "Map", Rect{150, 290, 280, 100}, Theme::ButtonStyle::Blue, BackToMap);
  }
  {
    Node& w = MakeWindow(global, "MenuPlay", "Level", 460);
    Node& p = *w.Find("Image");
    Theme::Label(p, "Target", "", Rect{20, 120, 540, 120}, Theme::kBodyPx);
    AddButton(p, "Play", "Play", Rect{300, 300, 240, 100}, Theme::ButtonStyle::Green, PlayOpenLevel);
    AddButton(p, "Close", "Close", Rect{40, 300, 240, 100}, Theme::ButtonStyle::Gray, CloseMenuPlay);
  }
  {
    Node& w = MakeWindow(global, "Rate", "Enjoying the game?", 400);
    Node& p = *w.Find("Image");
    AddButton(p, "Close", "Later", Rect{150, 240, 280, 100}, Theme::ButtonStyle::Blue, CloseRate);
  }
  {
    Node& w = MakeWindow(global, "MessageBox", "Sorry", 460);
    Node& p = *w.Find("Image");
    Theme::Label(p, "Text", "", Rect{30, 120, 520, 180}, Theme::kBodyPx);
    AddButton(p, "Close", "OK", Rect{150, 320, 280, 100}, Theme::ButtonStyle::Green, CloseMessage);
  }
}

void LevelWindows::Open(const std::string& name) {
  Node* w = Window(name);
  if (!w && Banners()) w = Banners()->Find(name);
  if (w) w->SetActive(true);
}

void LevelWindows::Close(const std::string& name) {
  Node* w = Window(name);
  if (!w && Banners()) w = Banners()->Find(name);
  if (w && w->activeSelf()) {
    kelvra::SoundBase::Instance().PlaySound(kelvra::SoundBase::swish[1]);
    w->SetActive(false);
  }
}

bool LevelWindows::IsOpen(const std::string& name) {
  Node* w = Window(name);
  return w && w->activeSelf();
}

void LevelWindows::ShowMessage(const std::string& text) {
  Node* w = Window("MessageBox");
  if (!w) return;
  if (Node* t = w->Find("Image/Text"))
    if (auto* label = t->GetComponent<kelvra::Text>()) label->SetText(text);
  w->SetActive(true);
}

void LevelWindows::ShowBanner(const std::string& name, double seconds) {
  Node* c = Banners();
  Node* b = c ? c->Find(name) : nullptr;
  if (!b) return;
  if (auto* hide = b->GetComponent<TimedHide>()) hide->ShowFor(seconds);
  else b->SetActive(true);
}

// What the loaded level asks for, in a few words.
std::string GoalText(const LevelManager& lm) {
  switch (lm.target) {
    case Target::SCORE: return "Reach " + std::to_string(lm.GetScoresOfTargetStars()) + " points";
    case Target::COLLECT: return "Bring the ingredients down";
    case Target::ITEMS: return "Collect the pieces";
    case Target::BLOCKS: return "Clear the ice";
    case Target::CAGES: return "Break the cages";
    case Target::BOMBS: return "Defuse " + std::to_string(lm.bombsCollect) + " bombs";
  }
  return "";
}

// ---- LevelWindow

void LevelWindow::OnEnable() {
  kelvra::SoundBase::Instance().PlaySound(kelvra::SoundBase::swish[0]);
  StartRoutine(OpenCor());
}

void LevelWindow::CloseMenu() { LevelWindows::Close(name_); }

kelvra::Routine LevelWindow::OpenCor() {
  auto* lm = LM();
  auto setText = [this](const char* path, const std::string& text) {
    if (Node* n = node().Find(path))
      if (auto* t = n->GetComponent<kelvra::Text>()) t->SetText(text);
  };
  if (name_ == "PrePlay" && lm) {
    // The targets banner: what this level asks for, then the board comes in.
    setText("Text", "Level " + std::to_string(lm->currentLevel) + "\n" + GoalText(*lm));
    co_await kelvra::WaitSeconds(1.2);
    node().SetActive(false);
    if (LM() && LM()->gameStatus() == GameState::PrepareGame) LM()->SetGameStatus(GameState::WaitForPopup);
    co_return;
  }
  if ((name_ == "MenuComplete" || name_ == "MenuTourComplete") && lm) {
    setText("Image/Title", "Level " + std::to_string(lm->currentLevel) + " complete");
    setText("Image/Stars", "");
    setText("Image/Score", "Score 0");
    co_await kelvra::WaitSeconds(0.3);
    const int stars = lm->stars;
    std::string s;
    for (int i = 0; i < 3; ++i) {
      s = "";
      for (int k = 0; k < 3; ++k) s += k <= i && k < stars ? "\xE2\x98\x85" : "\xE2\x98\x86";
      if (i < stars) {
        setText("Image/Stars", s);
        kelvra::SoundBase::Instance().PlaySound(kelvra::SoundBase::star[i]);
        co_await kelvra::WaitSeconds(0.5);
      }
    }
    if (stars == 0) setText("Image/Stars", "\xE2\x98\x86\xE2\x98\x86\xE2\x98\x86");
    for (int v = 0; v <= LevelManager::Score; v += 500) {
      setText("Image/Score", "Score " + std::to_string(v));
      co_await kelvra::NextFrame();
    }
    setText("Image/Score", "Score " + std::to_string(LevelManager::Score));
    co_return;
  }
  if (name_ == "MenuFailed" && lm) {
    std::string reason = lm->gameStatus() == GameState::GameOver && lm->target == Target::BOMBS && lm->Limit > 0
                             ? "A bomb went off."
                             : (lm->limitType == LIMIT::MOVES ? "Out of moves." : "Out of time.");
    setText("Image/Reason", reason);
    co_return;
  }
  if (name_ == "MenuPause") {
    if (lm && lm->gameStatus() == GameState::Playing) lm->SetGameStatus(GameState::Pause);
    co_return;
  }
  if (name_ == "MenuPlay" && lm) {
    setText("Image/Title", "Level " + std::to_string(InitScript::openLevel));
    if (lm->levelLoaded)
      setText("Image/Target", GoalText(*lm) + "\n" + std::to_string(lm->Limit) +
                                  (lm->limitType == LIMIT::MOVES ? " moves" : " seconds"));
    co_return;
  }
}

}  // namespace KelvraMatch
