#pragma once
#include <string>
#include <vector>

#include "board/LevelTypes.h"
#include "common/BoostType.h"

namespace KelvraMatch {

// What a level needs from the game around it: lives, boosts, the game script's settings, the
// windows, and the tournament level. The play layer implements it and hands it to the level;
// without a host a level plays on its own (tests, the bot, a development start).
class LevelHost {
 public:
  virtual ~LevelHost() = default;

  // "Campaign" or "Tournament": prefixes the level's preference keys.
  virtual std::string GameTypeName() const { return "Campaign"; }
  virtual void UseLife() {}       // PrepareGame spends a life of the current game type
  virtual void GiveBackLife() {}  // a win (or a level that could not start) gives it back
  virtual bool LosingLifeEveryGame() const { return false; }
  virtual int RateEvery() const { return 0; }  // passed levels between rating offers; 0: never
  virtual void ShowRate() {}
  virtual void SpendBoost(BoostType) {}
  virtual void CheckAdsEvents(GameState) {}
  virtual void StoreExitDate() {}
  virtual int TournamentLevel() const { return 0; }
  // A level opened straight from the map (a development start): the game starts it its own way
  // (with the server's attempt) and says so; false: the level prepares itself at once.
  virtual bool BeginLevel() { return false; }
  virtual const std::vector<CollectedIngredients>& IngredientDefinitions() const {
    static const std::vector<CollectedIngredients> none;
    return none;
  }
  // A won level's stars and score, kept under the game type's keys when better than before.
  virtual void SaveLevelResult(const std::string& gameTypeName, int level, int stars, int score);
  virtual void OpenWindow(const std::string&) {}
  virtual void ShowMessage(const std::string&) {}
  virtual void ShowBanner(const std::string&, double /*seconds*/) {}
};

}  // namespace KelvraMatch
