#include "play/InitScript.h"

#include "board/BoardSprites.h"
#include "board/LevelManager.h"
#include "common/LevelKeys.h"
#include "engine/audio/MusicBase.h"
#include "engine/audio/SoundBase.h"
#include "engine/core/Engine.h"
#include "engine/core/Input.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Time.h"
#include "engine/io/Clock.h"
#include "engine/io/Preferences.h"
#include "play/AnimationManager.h"
#include "play/LevelMapEvents.h"
#include "play/ResourceShops.h"
#include "play/StoreIntegration.h"
#include "online/GameConfigData.h"
#include "engine/ui/Text.h"
#include "player/LifeManager.h"
#include "play/LevelStart.h"
#include "player/SaveManager.h"
#include "tournament/TournamentManager.h"

namespace KelvraMatch {

InitScript::InitScript() {
  // The ingredient kinds that COLLECT levels refer to by position.
  collectedIngredients = GameIngredients();
}

void InitScript::ApplyStoredVolumes() {
  auto& prefs = kelvra::Preferences::Instance();
  music = prefs.GetInt("Music", 1) != 0;
  sound = prefs.GetInt("Sound", 1) != 0;
  kelvra::MusicBase::Make().SetVolume(music ? 1.0f : 0.0f);
  kelvra::SoundBase::Make().SetVolume(sound ? 1.0f : 0.0f);
}

void InitScript::OnCreate() {
  SaveManager::currentLevelResult = []() -> std::optional<SaveManager::LevelResult> {
    const LevelManager* lm = LevelManager::TryInstance();
    if (!lm) return std::nullopt;
    SaveManager::LevelResult result{lm->currentLevel(), lm->stars(), std::nullopt};
    // A won level the server opened an attempt at: the attempt, the score and the log go along.
    const auto& attempt = LevelStart::Current();
    if (lm->gameStatus() == GameState::Win && attempt && attempt->level == lm->currentLevel() &&
        attempt->tournament == lm->settings().isTournament)
      result.proof = ResultProof{attempt->id, lm->score(), lm->playLog().Text()};
    return result;
  };
  auto& prefs = kelvra::Preferences::Instance();
  if (prefs.GetInt("Lauched") == 0) {
    prefs.SetInt("Music", 1);
    prefs.SetInt("Sound", 1);
    prefs.SetInt("Lauched", 1);
    prefs.Flush();
  }
  if (kelvra::Engine::TryInstance())
    if (kelvra::Node* rate = kelvra::Engine::Find("**/CanvasGlobal/Rate")) rate->SetActive(false);
  ApplyStoredVolumes();
}

void InitScript::OnEnable() {
  // Both handlers capture this, so the subscriptions are kept in members and reset in OnDisable.
  // Left connected, a handler could run on a destroyed script.
  levelSelected_ = LevelMapEvents::LevelSelected.Connect([this](int level) { OnLevelClicked(level); });
  purchaseCredited_ =
      StoreIntegration::Instance().onPurchaseSucceed.Connect([this](const std::string& id) { OnPurchaseCredited(id); });
  if (currentGameType == GameType::Tournament) StartRoutine(StartTournament());
}

void InitScript::OnDisable() {
  levelSelected_.Reset();
  purchaseCredited_.Reset();
}

void InitScript::OnPurchaseCredited(const std::string& productId) {
  // The waited amount is a fallback; a pack with this id in the config replaces it. It is copied
  // here because PurchaseSucceded sets it to 0 before the banner is filled.
  int coins = waitedPurchaseGems;
  if (const auto& config = GameConfigData::config)
    for (const auto& pack : config->iapSettings)
      if (pack.id == productId) coins = pack.coinAmount;
  PurchaseSucceded();
  if (coins <= 0) return;
  AnimationManager::Open("Reward");
  if (kelvra::Node* window = AnimationManager::FindWindow("Reward"))
    if (kelvra::Node* text = window->Find("Image/Text"))
      if (auto* label = text->GetComponent<kelvra::Text>())
        label->SetText("You got " + std::to_string(coins) + " coins!");
}

void InitScript::OnDestroy() {
  if (TryInstance() != this) return;
  SaveManager::currentLevelResult = nullptr;
}

kelvra::Routine InitScript::StartTournament() {
  co_await kelvra::EndOfFrame();
  if (auto* lm = LevelManager::TryInstance()) LevelStart::Begin(*lm);
}

bool InitScript::BeginLevel() {
  LevelManager* lm = LevelManager::TryInstance();
  if (!lm) return false;
  LevelStart::Begin(*lm);
  return true;
}

void InitScript::Update() {
  auto* lm = LevelManager::TryInstance();
  if (!lm) return;
  // A window closed over a paused level: play goes on once no window is left.
  if (lm->gameStatus() == GameState::WaitAfterClose && !AnimationManager::AnyWindowOpen()) {
    kelvra::Time::SetScale(1);
    lm->SetGameStatus(GameState::Playing);
  }
  // Development shortcut on the map: U gives one star to every level but the last.
  if (lm->gameStatus() == GameState::Map && kelvra::Input::KeyDown(kelvra::Key::U)) {
    kelvra::Node* levels = kelvra::Engine::Find("**/LevelsMap/Levels");
    int markers = 0;
    if (levels)
      for (const auto& child : levels->children()) markers += child->name().rfind("Level", 0) == 0 ? 1 : 0;
    for (int level = 1; level < markers; ++level) SaveLevelStarsCount(level, 1);
    kelvra::Preferences::Instance().Flush();
  }
}

void InitScript::OnLevelClicked(int level) {
  if (AnimationManager::AnyWindowOpen() || ResourceShops::Get().IsShopOpen(currentGameType)) return;
  auto& prefs = kelvra::Preferences::Instance();
  prefs.SetInt(GameTypeName() + "_OpenLevel", level);
  prefs.Flush();
  LevelManager::MenuPlayEvent();
  if (auto* lm = LevelManager::TryInstance()) lm->LoadLevel();
  openLevel = level;
  AnimationManager::Open("MenuPlay");
  kelvra::Log::Trace("InitScript.OnLevelClicked");
}

void InitScript::SpendGems(int count, const std::string& desc, Connection::TransactionCallback result) {
  kelvra::SoundBase::Instance().PlaySound(kelvra::SoundBase::cash);
  Connection::UseCoin(count, desc, std::move(result));
}

// Lives and boosts belong to a signed-in player; a level opened directly for development (no one
// signed in) plays without them.
namespace {
bool SignedIn() { return !SaveManager::userName.empty(); }
}  // namespace

void InitScript::BuyBoost(BoostType boostType, int count) {
  if (SignedIn()) SaveManager::AddSkill(boostType, count, nullptr);
}

void InitScript::SpendBoost(BoostType boostType) {
  if (SignedIn()) SaveManager::UseSkill(boostType, nullptr);
}

void InitScript::RestoreLifes() {
  // Read once, so both pools carry the same time.
  const auto now = LifeManager::GetCurrentTime();
  for (GameType type : {GameType::Campaign, GameType::Tournament}) {
    LifeManager::SetLife(type, SaveManager::maxLifes);
    LifeManager::SetLastUsedLife(type, now);
    if (SignedIn()) SaveManager::SaveLife(type, SaveManager::maxLifes, now);
  }
}

// The day's challenge keeps its level and results under keys of its own: a campaign level played
// as the challenge is not the map's.
std::string InitScript::GameTypeName() const {
  return LevelStart::daily ? "Daily" : KelvraMatch::GameTypeName(currentGameType);
}

void InitScript::UseLife() {
  lifeTaken_ = false;
  const bool paid = skipNextLife_;
  skipNextLife_ = false;
  if (paid || !SignedIn() || SaveManager::IsUnlimitedPlay()) return;
  const int before = LifeManager::GetLife(currentGameType);
  LifeManager::UseLife(currentGameType);
  lifeTaken_ = LifeManager::GetLife(currentGameType) < before;
}

void InitScript::GiveBackLife() {
  // Only a life this level took comes back: a level played on a grant, or started without a
  // life, must not create one.
  if (!lifeTaken_) return;
  // Cleared before the life is added, so a second call for the same level adds nothing.
  lifeTaken_ = false;
  LifeManager::AddLife(currentGameType, 1, true);
}

int InitScript::TournamentLevel() const { return TournamentManager::currentTournamentLevel; }
void InitScript::OpenWindow(const std::string& name) { AnimationManager::Open(name); }
void InitScript::ShowMessage(const std::string& text) { AnimationManager::ShowMessage(text); }
void InitScript::ShowBanner(const std::string& name, double seconds) { AnimationManager::ShowBanner(name, seconds); }

void InitScript::ShowRate() { AnimationManager::Open("Rate"); }

void InitScript::OpenRatePage() {
  if (openUrl) openUrl(RateURL);
  else kelvra::Log::Write("Open " + RateURL);
}

void InitScript::StoreExitDate() {
  DateOfExit = kelvra::TimeText::Format(kelvra::ServerClock::Instance().Now());
}

std::string InitScript::GetLevelKey(int number) { return LevelStarsKey(number); }

void InitScript::SaveLevelStarsCount(int level, int starsCount) {
  kelvra::Log::Trace("Stars count " + std::to_string(starsCount) + " of level " + std::to_string(level) + " saved.");
  kelvra::Preferences::Instance().SetInt(GameTypeName() + "_" + GetLevelKey(level), starsCount);
}

}  // namespace KelvraMatch
