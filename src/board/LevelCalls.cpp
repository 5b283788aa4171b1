#include "board/LevelCalls.h"
#include "board/LevelHost.h"

#include "common/LevelKeys.h"
#include "engine/audio/SoundBase.h"
#include "engine/core/Engine.h"
#include "engine/core/Node.h"
#include "engine/io/Preferences.h"

namespace KelvraMatch::LevelCalls {

using kelvra::Node;
using kelvra::Vec2;

int PrefInt(const std::string& key, int defaultValue) { return kelvra::Preferences::Instance().GetInt(key, defaultValue); }
void SetPrefInt(const std::string& key, int value) { kelvra::Preferences::Instance().SetInt(key, value); }
void FlushPrefs() { kelvra::Preferences::Instance().Flush(); }

void PlayChainTone(int index) {
  // Ten rising tones: the click pitched by the chain length is not available, so the chain uses
  // the landing and star sounds in turn.
  static constexpr kelvra::Sound tones[10] = {
      kelvra::Sound::Landing1, kelvra::Sound::Landing2, kelvra::Sound::Landing3, kelvra::Sound::Star1,
      kelvra::Sound::Star2,    kelvra::Sound::Star3,    kelvra::Sound::Star1,    kelvra::Sound::Star2,
      kelvra::Sound::Star3,    kelvra::Sound::Complete};
  // Index 3 plays Star1; anything below 0 plays the first tone and anything above 9 the last.
  kelvra::SoundBase::Instance().PlayLimitSound(tones[index < 0 ? 0 : index > 9 ? 9 : index]);
}

Vec2 TargetIconPosition(int i) {
  Node* targets = kelvra::Engine::TryInstance() ? kelvra::Engine::Find("**/TopPanel/Targets") : nullptr;
  if (!targets) return {360, 90};
  const std::string name = i >= 0 ? "Ingr" + std::to_string(i) : (i == -1 ? "Blocks" : "Bombs");
  if (Node* n = targets->Find(name)) return n->WorldPosition();
  return targets->WorldPosition();
}

Vec2 LimitCounterPosition() {
  if (kelvra::Engine::TryInstance())
    if (Node* n = kelvra::Engine::Find("**/TopPanel/Limit")) return n->WorldPosition();
  return {100, 90};
}

}  // namespace KelvraMatch::LevelCalls

namespace KelvraMatch {
void LevelHost::SaveLevelResult(const std::string& gameTypeName, int level, int stars, int score) {
  LevelCalls::SaveLevelResult(gameTypeName, level, stars, score);
}
}  // namespace KelvraMatch

namespace KelvraMatch::LevelCalls {

void SaveLevelResult(const std::string& gameTypeName, int level, int stars, int score) {
  auto& prefs = kelvra::Preferences::Instance();
  const std::string starsKey = gameTypeName + "_" + LevelStarsKey(level);
  // Stars and score are compared separately, so a run with more points but fewer stars raises only
  // the score.
  if (stars > prefs.GetInt(starsKey)) prefs.SetInt(starsKey, stars);
  const std::string scoreKey = gameTypeName + "_Score" + std::to_string(level);
  if (score > prefs.GetInt(scoreKey)) prefs.SetInt(scoreKey, score);
  prefs.Flush();
}

}  // namespace KelvraMatch::LevelCalls
