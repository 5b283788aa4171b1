#include "play/AnimationManager.h"

#include <algorithm>
#include <cstdlib>

#include "board/BoardEffects.h"
#include "board/BoardSprites.h"
#include "board/LevelManager.h"
#include "engine/audio/MusicBase.h"
#include "engine/audio/SoundBase.h"
#include "engine/core/Engine.h"
#include "engine/core/Input.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Scenes.h"
#include "engine/core/Time.h"
#include "engine/io/Preferences.h"
#include "engine/ui/Animation.h"
#include "engine/ui/Button.h"
#include "engine/ui/Easing.h"
#include "engine/ui/Image.h"
#include "engine/ui/ParticleBurst.h"
#include "engine/ui/Text.h"
#include "engine/ui/Tween.h"
#include "online/GameConfigData.h"
#include "play/BackToMainMenu.h"
#include "play/GUIEvents.h"
#include "play/InitScript.h"
#include "play/LevelStart.h"
#include "play/LevelWindows.h"
#include "play/ResourceShops.h"
#include "player/LifeManager.h"
#include "player/SaveManager.h"
#include "tournament/TournamentManager.h"

namespace KelvraMatch {

using kelvra::Node;
using kelvra::SoundBase;

namespace {

LevelManager* LM() { return LevelManager::TryInstance(); }

void SetState(GameState s) {
  if (LM()) LM()->SetGameStatus(s);
}

// Without a level manager every state test is false and SetState does nothing, so windows also
// work in scenes that have no level.
bool InState(GameState s) { return LM() && LM()->gameStatus() == s; }

// The level starts as the server opens an attempt at it (LevelStart), or at once without one.
void StartLevel() {
  if (LM()) LevelStart::Begin(*LM());
}

Node* Global() { return kelvra::Engine::TryInstance() ? kelvra::Engine::Find("**/CanvasGlobal") : nullptr; }
Node* Canvas() { return kelvra::Engine::TryInstance() ? kelvra::Engine::Find("**/Canvas") : nullptr; }

bool Tournament() { return InitScript::currentGameType == GameType::Tournament; }
// A scene without the map (a tournament's, the day's challenge's): its ways out lead to the menu.
bool WithoutMap() { return Tournament() || LevelStart::daily.has_value(); }

void Click() { SoundBase::Instance().PlaySound(SoundBase::click); }

// During a level its own shop windows serve; on the map the resources bar's shops.
ResourceShops& Shops() {
  if (LM() && LM()->gameStatus() != GameState::Map) return ResourceShops::InLevel();
  return ResourceShops::Get();
}

std::string TextOf(Node& n) {
  if (auto* t = n.GetComponent<kelvra::Text>()) return t->text();
  if (auto* t = n.GetComponentInChildren<kelvra::Text>(true)) return t->text();
  return "";
}

// A number inside a label ("x 100", "12"); 0 when there is none.
int NumberIn(const std::string& text) {
  std::string digits;
  for (char c : text)
    if (c >= '0' && c <= '9') digits += c;
  // Nine digits always fit an int (999999999 is below 2147483647); longer runs count as no number.
  // Digits are joined across other characters, so "1,200" gives 1200.
  return digits.empty() || digits.size() > 9 ? 0 : std::atoi(digits.c_str());
}

}  // namespace

// ---- windows by name

Node* AnimationManager::FindWindow(const std::string& name) {
  // CanvasGlobal is searched first, so its window wins over one of the same name under Canvas.
  if (Node* g = Global())
    if (Node* w = g->Find(name)) return w;
  if (Node* c = Canvas())
    if (Node* w = c->Find(name)) return w;
  return nullptr;
}

AnimationManager* AnimationManager::Get(const std::string& name) {
  Node* w = FindWindow(name);
  return w ? w->GetComponent<AnimationManager>() : nullptr;
}

void AnimationManager::Open(const std::string& name) {
  if (Node* w = FindWindow(name)) w->SetActive(true);
}

void AnimationManager::Close(const std::string& name) {
  // An open window with a controller closes through CloseMenu, which brings its sound, state
  // changes and onClosed; anything else is just switched off.
  if (auto* am = Get(name); am && am->node().activeSelf()) am->CloseMenu();
  else if (Node* w = FindWindow(name)) w->SetActive(false);
}

bool AnimationManager::IsOpen(const std::string& name) {
  Node* w = FindWindow(name);
  return w && w->activeSelf();
}

bool AnimationManager::AnyWindowOpen() {
  Node* g = Global();
  if (!g) return false;
  // Only direct children that carry a controller count; an active child without one is not taken
  // for a window.
  for (const auto& w : g->children())
    if (w->activeSelf() && w->GetComponent<AnimationManager>()) return true;
  return false;
}

void AnimationManager::ShowMessage(const std::string& text) {
  Node* w = FindWindow("MessageBox");
  if (!w) return;
  if (Node* t = w->Find("Image/Text"))
    if (auto* label = t->GetComponent<kelvra::Text>()) label->SetText(text);
  w->SetActive(true);
}

void AnimationManager::ShowBanner(const std::string& name, double seconds) {
  Node* c = Canvas();
  Node* b = c ? c->Find(name) : nullptr;
  if (!b) return;
  if (auto* hide = b->GetComponent<TimedHide>()) hide->ShowFor(seconds);
  else b->SetActive(true);
}

AnimationManager* AnimationManager::TopWindow() {
  if (Node* g = Global()) {
    const auto& windows = g->children();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it)
      if ((*it)->activeSelf())
        if (auto* am = (*it)->GetComponent<AnimationManager>()) return am;
  }
  if (auto* over = Get("MenuGameOver"); over && over->node().activeSelf()) return over;
  return nullptr;
}

void AnimationManager::OpenCoinShop() { Shops().OpenCoinShop(InitScript::currentGameType); }
void AnimationManager::OpenLivesShop() { Shops().OpenLivesShop(InitScript::currentGameType); }

const std::string& AnimationManager::windowName() const { return node().name(); }

bool AnimationManager::HasCoins(int price) {
  if (SaveManager::coin >= price) return true;
  OpenCoinShop();
  return false;
}

bool AnimationManager::CanStartLevel() {
  return LifeManager::GetLife(InitScript::currentGameType) > 0 || SaveManager::IsUnlimitedPlay();
}

void AnimationManager::SetText(const std::string& path, const std::string& text) {
  if (Node* n = node().Find(path))
    if (auto* t = n->GetComponent<kelvra::Text>()) t->SetText(text);
}

// ---- opening

void AnimationManager::OnEnable() {
  closing_ = false;
  const std::string& name = windowName();
  if (playOpenSound) SoundBase::Instance().PlaySound(SoundBase::swish[0]);
  if (Node* video = node().Find("Image/Video")) video->SetActive(false);
  auto* lm = LM();
  auto& prefs = kelvra::Preferences::Instance();
  if (name == "MenuPlay") {
    if (lm) {
      lm->LoadLevel();
      target = lm->settings().target;
    }
    BuildTargetIcons();
    SetText("Image/Title", LevelStart::daily ? std::string("Daily challenge")
                                             : "Level " + std::to_string(lm ? lm->currentLevel() : InitScript::openLevel));
    if (lm && lm->settings().levelLoaded)
      SetText("Image/Target", GoalText(*lm) + "\n" + std::to_string(lm->limit()) +
                                  (lm->settings().limitType == LIMIT::MOVES ? " moves" : " seconds"));
  } else if (name == "PrePlay") {
    if (lm) SetText("Text", "Level " + std::to_string(lm->currentLevel()) + "\n" + GoalText(*lm));
  } else if (name == "PreFailed" || name == "MenuFailed") {
    // The level's GameOver state has played it for the failed window already.
    if (name == "PreFailed") SoundBase::Instance().PlaySound(SoundBase::gameOver[0]);
    // Buy usable again; the offer's price, picture and goals are its companion's (PreFailed).
    if (Node* buy = node().Find("Image/Buy"))
      if (auto* b = buy->GetComponent<kelvra::Button>()) b->interactable = true;
    if (lm && name == "MenuFailed") {
      SetText("Image/Buy/Price", std::to_string(lm->settings().FailedCost));
      const bool bomb = lm->settings().target == Target::BOMBS && lm->limit() > 0;
      SetText("Image/bannerFailed", leftLevel ? "You left the level."
                                    : bomb    ? "A bomb went off."
                                    : lm->settings().limitType == LIMIT::MOVES ? "Out of moves."
                                                                               : "Out of time.");
      // A level left on purpose is not sold back: no continue offer.
      for (const char* offer : {"Image/LabelKeepPlay", "Image/Buy", "Image/Coins"})
        if (Node* n = node().Find(offer)) n->SetActive(!leftLevel && lm->settings().enableInApps);
      if (Node* n = node().Find("Image/LeftText")) n->SetActive(leftLevel);
    }
    if (name == "MenuFailed") {
      // The banner comes in and is held there (WaitForGiveUp) until the player gives up.
      gaveUp_ = false;
      if (Node* banner = node().Find("Image/bannerFailed"))
        if (auto* anim = banner->GetComponent<kelvra::Animation>()) {
          if (!bannerWired_) {
            bannerWired_ = true;
            bannerEvent_ = anim->onEvent.Connect([this](const std::string& e) {
              if (e == "WaitForGiveUp") WaitForGiveUp();
            });
            bannerEnd_ = anim->onFinished.Connect([this](const std::string&) { OnBannerGone(); });
          }
          anim->speed = 1;
          anim->Play("bannerFailed");
        }
    }
  } else if (name == "MenuLeave") {
    // What leaving costs: the life this level took (lost, not given back), or only the progress.
    const bool tookLife = InitScript::TryInstance() && InitScript::TryInstance()->LevelTookLife();
    SetText("Image/Text", !tookLife   ? "Your progress in this level will be lost."
                          : Tournament() ? "You will lose a tournament life."
                                         : "You will lose a life.");
  } else if (name == "MenuGameOver") {
    const int lives = LifeManager::GetLife(InitScript::currentGameType);
    const bool unlimited = !Tournament() && SaveManager::IsUnlimitedPlay();
    SetText("Image/Text", unlimited ? "Unlimited play is on." : "Lives left: " + std::to_string(lives));
    if (Node* more = node().Find("Image/Lives")) more->SetActive(!unlimited && lives < SaveManager::maxLifes);
  } else if (name == "Settings" || name == "MenuPause") {
    if (Node* off = node().Find("Image/Sound/SoundOff")) off->SetActive(prefs.GetInt("Sound", 1) == 0);
    if (Node* off = node().Find("Image/Music/MusicOff")) off->SetActive(prefs.GetInt("Music", 1) == 0);
  } else if (name == "GemsShop") {
    const auto& config = GameConfigData::config;
    for (int i = 1; i <= 4; ++i) {
      const std::size_t k = static_cast<std::size_t>(i - 1);
      const bool has = config && k < config->iapSettings.size();
      if (Node* pack = node().Find("Image/Pack" + std::to_string(i))) pack->SetActive(has);
      if (has) SetText("Image/Pack" + std::to_string(i) + "/Count", "x " + std::to_string(config->iapSettings[k].coinAmount));
    }
  } else if (name == "MenuComplete") {
    if (lm) SetText("Image/Title", LevelStart::daily ? std::string("Daily challenge complete")
                                                     : "Level " + std::to_string(lm->currentLevel()) + " complete");
    for (int i = 1; i <= 3; ++i)
      if (Node* s = node().Find("Image/Star" + std::to_string(i) + "/Star")) s->SetActive(false);
    SetText("Image/Score", "0");
  }
  onOpened.Invoke();
  StartRoutine(OpenAnimation());
}

// Start window: the icons of what the level asks for, under "Image/TargetIngr/TargetIngr".
void AnimationManager::BuildTargetIcons() {
  Node* holder = node().Find("Image/TargetIngr/TargetIngr");
  auto* lm = LM();
  if (!holder || !lm || !lm->settings().levelLoaded) return;
  for (const auto& c : holder->children()) c->Destroy();
  std::vector<std::string> sprites;
  switch (lm->settings().target) {
    case Target::COLLECT:
      for (std::size_t i = 0; i < lm->settings().ingrTarget.size(); ++i)
        sprites.push_back(lm->settings().ingrTarget[i].sprite.empty() ? IngredientSprite(static_cast<int>(i)) : lm->settings().ingrTarget[i].sprite);
      break;
    case Target::ITEMS:
      for (std::size_t i = 0; i < lm->settings().ingrTarget.size(); ++i)
        sprites.push_back(PieceSprite(static_cast<int>(lm->settings().collectItems[i]) - 1, ItemsTypes::NONE));
      break;
    case Target::BLOCKS: sprites.push_back("board/block"); break;
    case Target::CAGES: sprites.push_back("board/cage"); break;
    case Target::BOMBS: sprites.push_back(PieceSprite(0, ItemsTypes::BOMB)); break;
    case Target::SCORE: break;
  }
  const float n = static_cast<float>(sprites.size());
  for (std::size_t i = 0; i < sprites.size(); ++i) {
    Node& icon = holder->AddChild("Target" + std::to_string(i + 1));
    icon.SetSize({72, 72});
    icon.SetLocalPosition({(static_cast<float>(i) - (n - 1) / 2) * 110.0f, 0});
    icon.AddComponent<kelvra::Image>(sprites[i]).preserveAspect = true;
    const bool counted = lm->settings().target == Target::COLLECT || lm->settings().target == Target::ITEMS || lm->settings().target == Target::BOMBS;
    if (counted) {
      Node& label = icon.AddChild("CountIngrForMenu");
      label.SetSize({90, 34});
      label.SetLocalPosition({0, 50});
      kelvra::TextStyle ts;
      ts.sizePx = 28;
      ts.bold = true;
      ts.color = kelvra::Color{96, 44, 20, 255};
      label.AddComponent<kelvra::Text>(lm->settings().target == Target::BOMBS ? "-" : std::to_string(lm->settings().ingrTarget[i].count), ts);
    }
  }
}

kelvra::Routine AnimationManager::OpenAnimation() {
  // Keeps PrePlay on screen before OnFinished hides it. This wait runs on game time, unlike the
  // panel animation below.
  if (windowName() == "PrePlay") co_await kelvra::WaitSeconds(1.2);
  // The panel pops in on the real clock (a paused level stops game time).
  if (Node* panel = node().Find("Image")) {
    const kelvra::Vec2 rest{1, 1};
    const int steps = 8;
    // Nine steps of 25 ms take about 0.225 s. The scale starts at 0.85, runs slightly past 1 as
    // OutBack does, and settles at 1.
    for (int i = 0; i <= steps; ++i) {
      const float t = static_cast<float>(i) / steps;
      const float s = 0.85f + 0.15f * kelvra::Evaluate(kelvra::Ease::OutBack, t);
      panel->SetLocalScale(kelvra::Vec2{rest.x * s, rest.y * s});
      co_await kelvra::WaitRealSeconds(0.025);
    }
    panel->SetLocalScale(rest);
  }
  // Reached without an "Image" panel too, so such a window still gets its state change and its
  // onFinished.
  OnFinished();
}

void AnimationManager::OnFinished() {
  const std::string& name = windowName();
  if (name == "MenuComplete") {
    // Nobody signed in (a level started for development): nothing to save, and no refusal to
    // show over the window.
    if (SaveManager::userName.empty()) {
      StartRoutine(ShowStarsAndScore());
      onFinished.Invoke();
      return;
    }
    // The stars go to the save store (and the campaign service) before they are shown.
    const kelvra::NodeHandle self = node().Handle();
    auto saved = [self, this](const ConnectionResult& r) {
      // A result the server could not verify is not kept: the player is told why.
      if (!r.Succeeded()) ShowMessage(r.description.empty() ? std::string(kUnreadableReplyText) : r.description);
      if (self.Alive() && node().activeSelf()) StartRoutine(ShowStarsAndScore());
    };
    // The day's challenge goes to the day's ranking; a campaign level's stars to the save store.
    if (!LevelStart::SaveDailyWin(saved)) SaveManager::SaveCurrentStar(saved);
    if (!SaveManager::currentLevelResult || !SaveManager::currentLevelResult()) StartRoutine(ShowStarsAndScore());
  } else if (name == "Reward") {
    if (auto* fx = node().GetComponentInChildren<kelvra::ParticleBurst>()) fx->Emit({0, 0}, 40, kelvra::Color{255, 210, 80, 255});
  } else if (name == "MenuPause") {
    if (InState(GameState::Playing)) SetState(GameState::Pause);
  } else if (name == "BoostShop") {
    // The clock of a timed level stops while the player shops.
    if (InState(GameState::Playing) && LM()->settings().limitType == LIMIT::TIME) SetState(GameState::Pause);
  } else if (name == "MenuFailed") {
    if (Tournament())
      if (Node* again = node().Find("Image/Again"))
        if (auto* b = again->GetComponent<kelvra::Button>())
          b->interactable = LifeManager::GetLife(GameType::Tournament) > 0 && TournamentManager::IsCurrentTournamentAvailable();
  } else if (name == "PrePlay") {
    Hide();
    SetState(GameState::WaitForPopup);
  } else if (name.find("gratzWord") != std::string::npos || name == "NoMoreMatches" || name == "CompleteLabel") {
    Hide();
  }
  onFinished.Invoke();
}

// Stars one by one with their sounds, then the firework; the score counts up in steps of 500.
kelvra::Routine AnimationManager::ShowStarsAndScore() {
  auto* lm = LM();
  const int stars = lm ? std::clamp(lm->stars(), 0, 3) : 0;
  const int score = lm ? lm->score() : 0;
  for (int i = 1; i <= stars; ++i) {
    if (Node* s = node().Find("Image/Star" + std::to_string(i) + "/Star")) s->SetActive(true);
    SoundBase::Instance().PlaySound(SoundBase::star[static_cast<std::size_t>(i - 1)]);
    co_await kelvra::WaitRealSeconds(0.5);
  }
  if (auto* fx = node().GetComponentInChildren<kelvra::ParticleBurst>()) fx->Emit({0, -200}, 48, kelvra::Color{255, 210, 80, 255});
  for (int v = 0; v <= score; v += 500) {
    SetText("Image/Score", std::to_string(v));
    co_await kelvra::NextFrame();
  }
  SetText("Image/Score", std::to_string(score));
}

// ---- closing

void AnimationManager::OnDisable() {
  if (windowName() == "MenuFailed") leftLevel = false;
}

bool AnimationManager::Back() {
  if (!node().activeSelf() || closing_) return false;
  const std::string& name = windowName();
  if (name == "MenuPause") {
    Play();  // back to the level
  } else if (name == "Tutorial") {
    PlayTutorial();
    CloseMenu();
  } else if (name == "MenuGameOver") {
    WayOut();
  } else if (closeOnEscape) {
    CloseMenu();
  } else {
    return false;
  }
  return true;
}

void AnimationManager::Hide() {
  closing_ = true;
  node().SetActive(false);
}

void AnimationManager::CloseMenu() {
  // A second call on a hidden window does nothing, so its sounds, state changes and onClosed are
  // not repeated.
  if (!node().activeSelf()) return;
  const std::string name = windowName();
  Click();
  if (name == "MenuPreGameOver") ShowGameOver();
  if (name == "MenuComplete") SetState(GameState::Map);
  if (name == "MenuFailed") {
    // Again and GoOnFailed set keepGaming before they call CloseMenu; otherwise the level would
    // drop back to the map. It is cleared for the next failure.
    if (!keepGaming) SetState(GameState::Map);
    keepGaming = false;
  }
  if (kelvra::Scenes::Active() == "game" && InState(GameState::Pause)) SetState(GameState::WaitAfterClose);
  // The boost shop paused the level itself: it gives play back in a tournament scene as well.
  if (name == "BoostShop" && InState(GameState::Pause)) SetState(GameState::Playing);
  if (name == "MenuPlay")
    if (Node* holder = node().Find("Image/TargetIngr/TargetIngr"))
      for (const auto& c : holder->children()) c->Destroy();
  SoundBase::Instance().PlaySound(SoundBase::swish[1]);
  // Listeners run while the node is still active, so one that calls CloseMenu here would enter it
  // again without end.
  onClosed.Invoke();
  Hide();
}

// ---- buttons

void AnimationManager::Play() {
  Click();
  const std::string& name = windowName();
  if (name == "MenuPreGameOver") {
    if (!HasCoins(12)) return;
    const kelvra::NodeHandle self = node().Handle();
    InitScript::TryInstance()->SpendGems(12, "RestartGameOver", [self, this](const TransactionResult& r) {
      if (!r.Succeeded()) return OpenCoinShop();
      if (!self.Alive()) return;  // the scene has changed meanwhile
      SetState(GameState::WaitAfterClose);
      Hide();
      RestartWithoutLife();
    });
  } else if (name == "MenuFailed") {
    SetState(GameState::Map);
  } else if (name == "MenuPlay") {
    if (CanStartLevel()) {
      StartLevel();
      CloseMenu();
    } else {
      OpenLivesShop();
    }
  } else if (name == "MenuPause") {
    CloseMenu();
    SetState(GameState::Playing);
  }
}

void AnimationManager::Again() {
  if (Tournament() && !TournamentManager::IsCurrentTournamentAvailable()) return;
  if (!CanStartLevel()) return OpenLivesShop();
  if (auto* lm = LM()) lm->RestartGame();
  Click();
  StartLevel();
  keepGaming = true;
  CloseMenu();
}

void AnimationManager::Next() {
  Click();
  CloseMenu();
}

void AnimationManager::BackToMap() {
  kelvra::Time::SetScale(1);
  // The failed window that follows says the level was left, and sells no continue.
  if (auto* failed = Get("MenuFailed")) failed->leftLevel = true;
  SetState(GameState::GameOver);
  CloseMenu();
  if (WithoutMap()) BackToMainMenu::LoadMainMenu();
}

void AnimationManager::LeaveLevel() {
  Click();
  Hide();
  if (auto* pause = Get("MenuPause"); pause && pause->node().activeSelf()) return pause->BackToMap();
  BackToMap();
}

// The restart the offer sold: the level starts again, and the coins stand for the life.
void AnimationManager::RestartWithoutLife() {
  auto* lm = LM();
  if (!lm) return;
  if (auto* script = InitScript::TryInstance()) script->SkipNextLife();
  lm->RestartGame();
  StartLevel();
}

void AnimationManager::WayOut() {
  Click();
  const std::string& name = windowName();
  if (name == "MenuGameOver") {
    // A fresh campaign map (or the main menu after a tournament level).
    Hide();
    if (WithoutMap()) BackToMainMenu::LoadMainMenu();
    else GUIEvents::Play();
    return;
  }
  // A level left on purpose, or a tournament level: straight back.
  if (leftLevel || Tournament() || !Get("MenuPreGameOver")) return CloseMenu();
  GiveUp();
}

void AnimationManager::BuyGems() {
  Click();
  OpenCoinShop();
}

void AnimationManager::BuyLifeShop() {
  Click();
  OpenLivesShop();
}

void AnimationManager::BuyLife(Node& button) {
  Click();
  Node* priceNode = button.Find("Price");
  const int price = NumberIn(priceNode ? TextOf(*priceNode) : TextOf(button));
  if (!HasCoins(price)) return;
  const kelvra::NodeHandle self = node().Handle();
  InitScript::TryInstance()->SpendGems(price, "BuyLife", [self, this](const TransactionResult& r) {
    if (!r.Succeeded()) return OpenCoinShop();
    if (InitScript::TryInstance()) InitScript::TryInstance()->RestoreLifes();
    if (self.Alive()) CloseMenu();
  });
}

void AnimationManager::BuyFailed(Node& button) {
  auto* lm = LM();
  if (!lm || !InitScript::TryInstance()) return;
  if (!HasCoins(lm->settings().FailedCost)) return;
  kelvra::Button* buyButton = button.GetComponent<kelvra::Button>();
  if (buyButton) buyButton->interactable = false;  // one spend at a time
  const kelvra::NodeHandle buttonNode = button.Handle();
  InitScript::TryInstance()->SpendGems(lm->settings().FailedCost, "RestartAfterFailed", [this, buyButton, buttonNode](const TransactionResult& r) {
    if (!buttonNode.Alive()) return;  // the scene has changed meanwhile
    if (buyButton) buyButton->interactable = true;
    if (!r.Succeeded()) return OpenCoinShop();
    GoOnFailed();
  });
}

void AnimationManager::GoOnFailed() {
  auto* lm = LM();
  if (!lm) return;
  keepGaming = true;
  kelvra::MusicBase::Instance().Restart();
  CloseMenu();
  lm->ContinueAfterLoss();   // the moves or seconds, play again and the timer (in the play log too)
}

// The failed window's banner: its animation holds it in view (speed 0) until GiveUp lets it run
// on (speed 1); when it has gone the window gives way to the restart offer.
void AnimationManager::WaitForGiveUp() {
  if (gaveUp_) return;
  if (Node* banner = node().Find("Image/bannerFailed"))
    if (auto* anim = banner->GetComponent<kelvra::Animation>()) anim->speed = 0;
}

void AnimationManager::GiveUp() {
  gaveUp_ = true;
  Node* banner = node().Find("Image/bannerFailed");
  auto* anim = banner ? banner->GetComponent<kelvra::Animation>() : nullptr;
  if (anim && anim->IsPlaying("bannerFailed")) anim->speed = 1;
  else OnBannerGone();
}

void AnimationManager::OnBannerGone() {
  if (!gaveUp_ || !node().activeSelf() || keepGaming) return;
  // The level stays lost: the restart offer, then the game-over screen.
  Hide();
  Open("MenuPreGameOver");
}

void AnimationManager::ShowGameOver() {
  SoundBase::Instance().PlaySound(SoundBase::gameOver[1]);
  // When CloseMenu is the caller it carries on after this, raising onClosed and hiding the window
  // a second time, which changes nothing.
  Open("MenuGameOver");
  Hide();
}

void AnimationManager::BuyBoost(BoostType boostType, int price, int count) {
  Click();
  if (!HasCoins(price) || !InitScript::TryInstance()) return;
  SoundBase::Instance().PlaySound(SoundBase::cash);
  const kelvra::NodeHandle self = node().Handle();
  InitScript::TryInstance()->SpendGems(price, "BuyBoost_" + std::string(BoostTypeName(boostType)),
                                       [self, this, boostType, count](const TransactionResult& r) {
                                         if (!r.Succeeded())
                                           return OpenCoinShop();
                                         if (InitScript::TryInstance())
                                           InitScript::TryInstance()->BuyBoost(boostType, count);
                                         if (self.Alive()) CloseMenu();
                                       });
}

namespace {
// Shared by both switches: the off mark shows what is switched off.
void Switch(Node& off, const char* key, bool& flag, void (*apply)(float)) {
  Click();
  // The mark itself holds the current setting: if it is visible the setting is off, so this press
  // turns it on, sets the volume to 1, hides the mark and saves 1, which OnEnable reads at the
  // next opening.
  const bool on = off.activeSelf();
  flag = on;
  apply(on ? 1.0f : 0.0f);
  off.SetActive(!on);
  auto& prefs = kelvra::Preferences::Instance();
  prefs.SetInt(key, on ? 1 : 0);
  prefs.Flush();
}
}  // namespace

void AnimationManager::SoundOff(Node& off) {
  Switch(off, "Sound", InitScript::sound, [](float v) { SoundBase::Instance().SetVolume(v); });
}

void AnimationManager::MusicOff(Node& off) {
  Switch(off, "Music", InitScript::music, [](float v) { kelvra::MusicBase::Instance().SetVolume(v); });
}

void AnimationManager::Info() {
  Open("Tutorial");
  CloseMenu();
}

void AnimationManager::ShowInfo() { Open("BoostInfo"); }

void AnimationManager::PlayTutorial() {
  Click();
  SetState(GameState::Playing);
}

void AnimationManager::GoRate() {
  if (InitScript::TryInstance()) InitScript::TryInstance()->OpenRatePage();
  auto& prefs = kelvra::Preferences::Instance();
  prefs.SetInt("Rated", 1);
  prefs.Flush();
}

void AnimationManager::Buy(Node& pack) {
  Click();
  const std::string& name = pack.name();
  const int index = name.size() == 5 && name.rfind("Pack", 0) == 0 ? name[4] - '1' : -1;
  const auto& config = GameConfigData::config;
  if (index < 0 || index > 3 || !config || static_cast<std::size_t>(index) >= config->iapSettings.size()) return;
  Node* count = pack.Find("Count");
  std::string text = count ? TextOf(*count) : "";
  if (text.rfind("x ", 0) == 0) text = text.substr(2);
  InitScript::waitedPurchaseGems = NumberIn(text);
  // The store purchase itself always goes through the resources bar's store hand-off.
  ResourceShops::Get().StartPurchase(InitScript::currentGameType, config->iapSettings[static_cast<std::size_t>(index)].id);
}

}  // namespace KelvraMatch
