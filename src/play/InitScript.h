#pragma once
#include <string>
#include <vector>

#include "board/LevelHost.h"
#include "board/LevelTypes.h"
#include "engine/core/Behaviour.h"
#include "online/GameConfigData.h"
#include "common/GameType.h"
#include "player/SaveManager.h"

namespace KelvraMatch {

// The game script of the level scenes: carries the game type across scenes, starts tournament
// levels, and is the entry point for spending boosts and offering the rating window. It is the
// level's host: lives, boosts, windows and the tournament level reach the board through it.
// (Minimal: the level-start, coin and rating windows are completed with the in-level windows.)
class InitScript : public kelvra::Behaviour, public LevelHost {
 public:
  static inline InitScript* Instance = nullptr;
  // The game type being played; kept by the save store, which reads its lives pool.
  static inline GameType& currentGameType = SaveManager::currentGameType;
  static inline int openLevel = 0;
  static inline int waitedPurchaseGems = 0;
  static inline bool sound = true;
  static inline bool music = true;

  // Scene settings.
  std::vector<CollectedIngredients> collectedIngredients;
  bool losingLifeEveryGame = false;
  int ShowRateEvery = 0;
  std::string RateURL;
  std::string DateOfExit;

  InitScript();

  static void SetGameType(GameType type) { currentGameType = type; }
  void OnLevelClicked(int level);
  void SpendBoost(BoostType boostType) override;
  void ShowRate() override;
  void CheckAdsEvents(GameState) override {}
  void StoreExitDate() override;
  void SaveLevelStarsCount(int level, int starsCount);
  static std::string GetLevelKey(int number);

  // ---- LevelHost
  std::string GameTypeName() const override;
  void UseLife() override;
  void GiveBackLife() override;
  bool LosingLifeEveryGame() const override { return losingLifeEveryGame; }
  int RateEvery() const override { return ShowRateEvery; }
  int TournamentLevel() const override;
  const std::vector<CollectedIngredients>& IngredientDefinitions() const override { return collectedIngredients; }
  void OpenWindow(const std::string& name) override;
  void ShowMessage(const std::string& text) override;
  void ShowBanner(const std::string& name, double seconds) override;

 protected:
  void OnCreate() override;
  void OnEnable() override;
  void OnDestroy() override;

 private:
  kelvra::Routine StartTournament();
};

}  // namespace KelvraMatch
