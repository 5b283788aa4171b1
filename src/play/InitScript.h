#pragma once
#include <string>
#include <vector>

#include "board/LevelTypes.h"
#include "engine/core/Behaviour.h"
#include "online/GameConfigData.h"
#include "player/GameType.h"

namespace KelvraMatch {

// The game script of the level scenes: carries the game type across scenes, starts tournament
// levels, and is the entry point for spending boosts and offering the rating window.
// (Minimal: the level-start, coin and rating windows are completed with the in-level windows.)
class InitScript : public kelvra::Behaviour {
 public:
  static inline InitScript* Instance = nullptr;
  static inline GameType currentGameType = GameType::Campaign;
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
  void SpendBoost(BoostType boostType);
  void ShowRate();
  void CheckAdsEvents(GameState state) { (void)state; }
  void StoreExitDate();
  void SaveLevelStarsCount(int level, int starsCount);
  static std::string GetLevelKey(int number);

 protected:
  void OnCreate() override;
  void OnEnable() override;
  void OnDestroy() override;

 private:
  kelvra::Routine StartTournament();
};

}  // namespace KelvraMatch
