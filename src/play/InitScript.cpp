#include "play/InitScript.h"

#include "board/BoardSprites.h"
#include "board/LevelManager.h"
#include "engine/audio/MusicBase.h"
#include "engine/core/Log.h"
#include "engine/io/Clock.h"
#include "engine/io/Preferences.h"
#include "play/LevelWindows.h"
#include "common/LevelKeys.h"
#include "player/LifeManager.h"
#include "player/SaveManager.h"
#include "tournament/TournamentManager.h"

namespace KelvraMatch {

InitScript::InitScript() {
  // The ingredient kinds that COLLECT levels refer to by position.
  const char* names[4] = {"Acorn", "Cherry", "Pearl", "Crown"};
  for (int i = 0; i < 4; ++i) collectedIngredients.push_back(CollectedIngredients{names[i], IngredientSprite(i), false, 0});
}

void InitScript::OnCreate() {
  Instance = this;
  SaveManager::currentLevelResult = []() -> std::optional<std::pair<int, int>> {
    if (!LevelManager::THIS) return std::nullopt;
    return std::pair{LevelManager::THIS->currentLevel, LevelManager::THIS->stars};
  };
  auto& prefs = kelvra::Preferences::Instance();
  if (prefs.GetInt("Lauched") == 0) {
    prefs.SetInt("Music", 1);
    prefs.SetInt("Sound", 1);
    prefs.SetInt("Lauched", 1);
    prefs.Flush();
  }
  kelvra::MusicBase::Instance().SetVolume(static_cast<float>(prefs.GetInt("Music", 1)));
}

void InitScript::OnEnable() {
  if (currentGameType == GameType::Tournament) StartRoutine(StartTournament());
}

void InitScript::OnDestroy() {
  if (Instance != this) return;
  Instance = nullptr;
  SaveManager::currentLevelResult = nullptr;
}

kelvra::Routine InitScript::StartTournament() {
  co_await kelvra::EndOfFrame();
  if (LevelManager::THIS) LevelManager::THIS->SetGameStatus(GameState::PrepareGame);
}

void InitScript::OnLevelClicked(int level) {
  if (LevelWindows::IsOpen("MenuPlay")) return;
  auto& prefs = kelvra::Preferences::Instance();
  prefs.SetInt(GameTypeName() + "_OpenLevel", level);
  prefs.Flush();
  if (LevelManager::THIS) {
    LevelManager::THIS->LoadLevel();
  }
  openLevel = level;
  LevelWindows::Open("MenuPlay");
  kelvra::Log::Write("InitScript.OnLevelClicked");
}

// Lives and boosts belong to a signed-in player; a level opened directly for development (no one
// signed in) plays without them.
namespace {
bool SignedIn() { return !SaveManager::userName.empty(); }
}  // namespace

void InitScript::SpendBoost(BoostType boostType) {
  if (SignedIn()) SaveManager::UseSkill(boostType, nullptr);
}

std::string InitScript::GameTypeName() const { return KelvraMatch::GameTypeName(currentGameType); }

void InitScript::UseLife() {
  if (SignedIn()) LifeManager::UseLife(currentGameType);
}

void InitScript::GiveBackLife() {
  if (SignedIn()) LifeManager::AddLife(currentGameType, 1, true);
}

int InitScript::TournamentLevel() const { return TournamentManager::currentTournamentLevel; }
void InitScript::OpenWindow(const std::string& name) { LevelWindows::Open(name); }
void InitScript::ShowMessage(const std::string& text) { LevelWindows::ShowMessage(text); }
void InitScript::ShowBanner(const std::string& name, double seconds) { LevelWindows::ShowBanner(name, seconds); }

void InitScript::ShowRate() { LevelWindows::Open("Rate"); }

void InitScript::StoreExitDate() {
  DateOfExit = kelvra::TimeText::Format(kelvra::ServerClock::Instance().Now());
}

std::string InitScript::GetLevelKey(int number) { return LevelStarsKey(number); }

void InitScript::SaveLevelStarsCount(int level, int starsCount) {
  kelvra::Log::Write("Stars count " + std::to_string(starsCount) + " of level " + std::to_string(level) + " saved.");
  kelvra::Preferences::Instance().SetInt(GameTypeName() + "_" + GetLevelKey(level),
                                         starsCount);
}

}  // namespace KelvraMatch
