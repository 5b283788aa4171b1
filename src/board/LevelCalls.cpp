#include "board/LevelCalls.h"

#include <cstdio>

#include "board/BoardEffects.h"
#include "board/BoardSprites.h"
#include "board/LevelManager.h"
#include "engine/audio/SoundBase.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/io/Preferences.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "play/InitScript.h"
#include "play/LevelWindows.h"
#include "player/LifeManager.h"
#include "player/SaveManager.h"
#include "tournament/TournamentManager.h"

namespace KelvraMatch::LevelCalls {

using kelvra::Node;
using kelvra::Vec2;

std::string GameTypeName() { return KelvraMatch::GameTypeName(InitScript::currentGameType); }

int PrefInt(const std::string& key, int defaultValue) { return kelvra::Preferences::Instance().GetInt(key, defaultValue); }
void SetPrefInt(const std::string& key, int value) { kelvra::Preferences::Instance().SetInt(key, value); }
void FlushPrefs() { kelvra::Preferences::Instance().Flush(); }

// Lives and boosts belong to a signed-in player; a level opened directly for development (no
// one signed in) plays without them.
bool SignedIn() { return !SaveManager::userName.empty(); }
void UseLife() {
  if (SignedIn()) LifeManager::UseLife(InitScript::currentGameType);
}
void GiveBackLife() {
  if (SignedIn()) LifeManager::AddLife(InitScript::currentGameType, 1, true);
}

bool LosingLifeEveryGame() { return InitScript::Instance ? InitScript::Instance->losingLifeEveryGame : false; }
int ShowRateEvery() { return InitScript::Instance ? InitScript::Instance->ShowRateEvery : 0; }
void ShowRate() {
  if (InitScript::Instance) InitScript::Instance->ShowRate();
}
void SpendBoost(BoostType boost) {
  if (InitScript::Instance && SignedIn()) InitScript::Instance->SpendBoost(boost);
}
void CheckAdsEvents(GameState state) {
  if (InitScript::Instance) InitScript::Instance->CheckAdsEvents(state);
}
void StoreExitDate() {
  if (InitScript::Instance) InitScript::Instance->StoreExitDate();
}
int TournamentLevel() { return TournamentManager::currentTournamentLevel; }

const std::vector<CollectedIngredients>& IngredientDefinitions() {
  static const std::vector<CollectedIngredients> none;
  return InitScript::Instance ? InitScript::Instance->collectedIngredients : none;
}

void OpenWindow(const std::string& name) { LevelWindows::Open(name); }
void ShowMessage(const std::string& text) { LevelWindows::ShowMessage(text); }
void ShowBanner(const std::string& name, double seconds) { LevelWindows::ShowBanner(name, seconds); }
void ShowPraise(int which) { LevelWindows::ShowBanner("gratzWord" + std::to_string(which), 1.2); }

void PlayChainTone(int index) {
  // Ten rising tones: the click pitched by the chain length is not available, so the chain uses
  // the landing and star sounds in turn.
  static constexpr kelvra::Sound tones[10] = {
      kelvra::Sound::Landing1, kelvra::Sound::Landing2, kelvra::Sound::Landing3, kelvra::Sound::Star1,
      kelvra::Sound::Star2,    kelvra::Sound::Star3,    kelvra::Sound::Star1,    kelvra::Sound::Star2,
      kelvra::Sound::Star3,    kelvra::Sound::Complete};
  kelvra::SoundBase::Instance().PlayLimitSound(tones[index < 0 ? 0 : index > 9 ? 9 : index]);
}

namespace {
Node* Targets() { return kelvra::Engine::Exists() ? kelvra::Engine::Find("**/TopPanel/Targets") : nullptr; }
}  // namespace

void BuildTargetIcons(LevelManager& level) {
  Node* targets = Targets();
  if (!targets) return;
  for (const auto& child : targets->children()) child->Destroy();
  auto icon = [&](const std::string& name, const std::string& sprite, int index, int count) {
    Node& n = targets->AddChild(name);
    n.SetSize({64, 64});
    n.SetLocalPosition({-static_cast<float>(count - 1) * 50.0f + index * 100.0f, -10});
    n.AddComponent<kelvra::Image>(sprite).preserveAspect = true;
    Node& label = n.AddChild("Count");
    label.SetSize({90, 34});
    label.SetLocalPosition({0, 46});
    kelvra::TextStyle ts;
    ts.sizePx = 26;
    ts.bold = true;
    auto& t = label.AddComponent<kelvra::Text>("", ts);
    t.outlineColor = kelvra::Color{20, 10, 40, 255};
    t.outlinePx = 2;
  };
  switch (level.target) {
    case Target::COLLECT:
    case Target::ITEMS: {
      const int n = static_cast<int>(level.ingrTarget.size());
      for (int i = 0; i < n; ++i) {
        std::string sprite = level.target == Target::ITEMS
                                 ? PieceSprite(static_cast<int>(level.collectItems[i]) - 1, ItemsTypes::NONE)
                                 : (level.ingrTarget[i].sprite.empty() ? IngredientSprite(i) : level.ingrTarget[i].sprite);
        icon("Ingr" + std::to_string(i), sprite, i, n);
      }
      break;
    }
    case Target::BLOCKS:
      if (level.TargetBlocks() >= 1) icon("Blocks", "board/block", 0, 1);
      break;
    case Target::CAGES: icon("Cages", "board/cage", 0, 1); break;
    case Target::BOMBS: icon("Bombs", PieceSprite(0, ItemsTypes::BOMB), 0, 1); break;
    case Target::SCORE: break;
  }
}

Vec2 TargetIconPosition(LevelManager& level, int i) {
  Node* targets = Targets();
  if (!targets) return {360, 90};
  const std::string name = i >= 0 ? "Ingr" + std::to_string(i) : (i == -1 ? "Blocks" : "Bombs");
  if (Node* n = targets->Find(name)) return n->WorldPosition();
  (void)level;
  return targets->WorldPosition();
}

Vec2 LimitCounterPosition() {
  if (kelvra::Engine::Exists())
    if (Node* n = kelvra::Engine::Find("**/TopPanel/Limit")) return n->WorldPosition();
  return {100, 90};
}

void SaveLevelResult(int level, int stars, int score) {
  auto& prefs = kelvra::Preferences::Instance();
  const std::string starsKey = GameTypeName() + "_" + InitScript::GetLevelKey(level);
  if (stars > prefs.GetInt(starsKey)) prefs.SetInt(starsKey, stars);
  const std::string scoreKey = GameTypeName() + "_Score" + std::to_string(level);
  if (score > prefs.GetInt(scoreKey)) prefs.SetInt(scoreKey, score);
  prefs.Flush();
}

}  // namespace KelvraMatch::LevelCalls
