#pragma once
#include <functional>
#include <string>
#include <vector>

#include "board/LevelHost.h"
#include "board/LevelTypes.h"
#include "common/GameType.h"
#include "engine/core/Behaviour.h"
#include "engine/core/Singleton.h"
#include "engine/core/Event.h"
#include "online/Connection.h"
#include "player/SaveManager.h"

namespace KelvraMatch {

// The game script of the level scenes: carries the game type across scenes, turns a level chosen
// on the map into a level start, starts tournament levels by itself, keeps the sound and music
// switches, and is the one entry point through which the windows spend coins, add and use boosts
// and refill lives. It is the level's host: lives, boosts, windows and the tournament level reach
// the board through it.
class InitScript : public kelvra::Behaviour, public LevelHost, public kelvra::Singleton<InitScript> {
 public:
  // The game type being played; kept by the save store, which reads its lives pool.
  static inline GameType& currentGameType = SaveManager::currentGameType;
  static inline int openLevel = 0;
  static inline int waitedPurchaseGems = 0;
  static inline bool sound = true;
  static inline bool music = true;

  // Scene settings.
  std::vector<CollectedIngredients> collectedIngredients;
  bool losingLifeEveryGame = false;
  int ShowRateEvery = 5;
  std::string RateURL = "https://play.google.com/store/apps/details?id=com.kelvra.match";
  std::string DateOfExit;
  // Opens a web address (the rating window's store page); by default it is only logged.
  static inline std::function<void(const std::string&)> openUrl;

  InitScript();

  static void SetGameType(GameType type) { currentGameType = type; }
  // Reads "Music" and "Sound" from the preferences into the players and the two switches.
  static void ApplyStoredVolumes();
  void OnLevelClicked(int level);
  void SpendGems(int count, const std::string& desc, Connection::TransactionCallback result);
  void BuyBoost(BoostType boostType, int count);
  void SpendBoost(BoostType boostType) override;
  void RestoreLifes();
  void ShowRate() override;
  void OpenRatePage();
  void PurchaseSucceded() { waitedPurchaseGems = 0; }
  // A coin pack the server has credited: the "Reward" banner says how many coins came in.
  void OnPurchaseCredited(const std::string& productId);
  void CheckAdsEvents(GameState) override {}
  void StoreExitDate() override;
  void SaveLevelStarsCount(int level, int starsCount);
  static std::string GetLevelKey(int number);

  // ---- LevelHost
  std::string GameTypeName() const override;
  void UseLife() override;
  void GiveBackLife() override;
  // The level being played took a life (leaving it loses that life).
  bool LevelTookLife() const { return lifeTaken_; }
  // The next start takes no life: a restart bought with coins.
  void SkipNextLife() { skipNextLife_ = true; }
  bool LosingLifeEveryGame() const override { return losingLifeEveryGame; }
  int RateEvery() const override { return ShowRateEvery; }
  int TournamentLevel() const override;
  bool BeginLevel() override;
  const std::vector<CollectedIngredients>& IngredientDefinitions() const override { return collectedIngredients; }
  void OpenWindow(const std::string& name) override;
  void ShowMessage(const std::string& text) override;
  void ShowBanner(const std::string& name, double seconds) override;

 protected:
  void OnCreate() override;
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;
  void OnDestroy() override;

 private:
  kelvra::Routine StartTournament();
  kelvra::Subscription levelSelected_, purchaseCredited_;
  bool lifeTaken_ = false;  // the level being played took a life (only that one comes back)
  bool skipNextLife_ = false;
};

}  // namespace KelvraMatch
