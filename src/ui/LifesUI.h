#pragma once
#include <string>

#include "engine/core/Behaviour.h"
#include "engine/core/Event.h"
#include "common/GameType.h"
#include "player/LifeManager.h"

namespace kelvra {
class Text;
}

namespace KelvraMatch {

// Shows one pool of lives: the count and the time until the next life ("29:05"), "Full" when the
// pool is full. The campaign pool's widget shows a running unlimited-play grant instead, as the
// campaign resources bar does: "---" and the grant's time left ("0:7:7").
class LifesUI : public kelvra::Behaviour {
 public:
  GameType gameType = GameType::Tournament;
  kelvra::Text* lifeText = nullptr;       // when unset: the node's child "LifeText"
  kelvra::Text* countdownText = nullptr;  // when unset: the node's child "CountdownText"

  // Minutes and seconds of timeLeft as "mm:ss" (hours not shown).
  static std::string FormatCountdown(LifeManager::Seconds timeLeft);

  // A panel with both labels in the shared look under parent (rect from its top-left corner).
  static LifesUI& Build(kelvra::Node& parent, GameType type, float x, float y);

 protected:
  void OnCreate() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

 private:
  void OnLifeChanged(GameType type, int count);
  void OnTimeChanged(GameType type, LifeManager::Seconds timeLeft);
  // Takes up a grant that began or ended, and shows what is in force.
  void RefreshGrant();
  kelvra::Subscription lifeSub_, timeSub_, grantSub_;
  bool showsGrant_ = false;
  long long shownGrantSec_ = 0;
};

}  // namespace KelvraMatch
