#include "play/InitScript.h"

#include <cstdio>

#include "board/BoardSprites.h"
#include "board/LevelManager.h"
#include "engine/audio/MusicBase.h"
#include "engine/core/Log.h"
#include "engine/io/Clock.h"
#include "engine/io/Preferences.h"
#include "play/LevelWindows.h"
#include "player/SaveManager.h"

namespace KelvraMatch {

InitScript::InitScript() {
  // The ingredient kinds that COLLECT levels refer to by position.
  const char* names[4] = {"Acorn", "Cherry", "Pearl", "Crown"};
  for (int i = 0; i < 4; ++i) collectedIngredients.push_back(CollectedIngredients{names[i], IngredientSprite(i), false, 0});
}

void InitScript::OnCreate() {
  Instance = this;
  SaveManager::currentGameType = [] { return InitScript::currentGameType; };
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
  if (Instance == this) Instance = nullptr;
}

kelvra::Routine InitScript::StartTournament() {
  co_await kelvra::EndOfFrame();
  if (LevelManager::THIS) LevelManager::THIS->SetGameStatus(GameState::PrepareGame);
}

void InitScript::OnLevelClicked(int level) {
  if (LevelWindows::IsOpen("MenuPlay")) return;
  auto& prefs = kelvra::Preferences::Instance();
  prefs.SetInt(KelvraMatch::GameTypeName(currentGameType) + std::string("_OpenLevel"), level);
  prefs.Flush();
  if (LevelManager::THIS) {
    LevelManager::THIS->MenuPlayEvent();
    LevelManager::THIS->LoadLevel();
  }
  openLevel = level;
  LevelWindows::Open("MenuPlay");
  kelvra::Log::Write("InitScript.OnLevelClicked");
}

void InitScript::SpendBoost(BoostType boostType) { SaveManager::UseSkill(boostType, nullptr); }

void InitScript::ShowRate() { LevelWindows::Open("Rate"); }

void InitScript::StoreExitDate() {
  DateOfExit = kelvra::TimeText::Format(kelvra::ServerClock::Instance().Now());
}

std::string InitScript::GetLevelKey(int number) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "Level.%03d.StarsCount", number);
  return buf;
}

void InitScript::SaveLevelStarsCount(int level, int starsCount) {
  kelvra::Log::Write("Stars count " + std::to_string(starsCount) + " of level " + std::to_string(level) + " saved.");
  kelvra::Preferences::Instance().SetInt(KelvraMatch::GameTypeName(currentGameType) + std::string("_") + GetLevelKey(level),
                                         starsCount);
}

}  // namespace KelvraMatch
