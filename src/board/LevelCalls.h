#pragma once
#include <string>
#include <vector>

#include "board/LevelTypes.h"
#include "engine/core/Math.h"
#include "online/GameConfigData.h"

namespace KelvraMatch {

class LevelManager;

// The level's calls into the rest of the game (lives, the game script, the windows, the HUD,
// preferences, the tournament manager), kept in one place.
namespace LevelCalls {

std::string GameTypeName();
int PrefInt(const std::string& key, int defaultValue = 0);
void SetPrefInt(const std::string& key, int value);
void FlushPrefs();

void UseLife();          // PrepareGame spends a life of the current game type
void GiveBackLife();     // a win (or a level that could not start) gives it back
bool LosingLifeEveryGame();
int ShowRateEvery();
void ShowRate();
void SpendBoost(BoostType boost);
void CheckAdsEvents(GameState state);
void StoreExitDate();
int TournamentLevel();
const std::vector<CollectedIngredients>& IngredientDefinitions();

void OpenWindow(const std::string& name);
void ShowMessage(const std::string& text);
void ShowBanner(const std::string& name, double seconds);
void ShowPraise(int which);     // 1..3
void PlayChainTone(int index);  // 0..9

void BuildTargetIcons(LevelManager& level);
// Canvas position of goal icon i (-1: blocks, -2: bombs) and of the moves/time counter.
kelvra::Vec2 TargetIconPosition(LevelManager& level, int i);
kelvra::Vec2 LimitCounterPosition();

// Stores the level's stars and score for the current game type when better than before.
void SaveLevelResult(int level, int stars, int score);

}  // namespace LevelCalls
}  // namespace KelvraMatch
