#pragma once
#include <chrono>
#include <cstdint>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/Event.h"
#include "engine/core/Node.h"
#include "engine/core/Singleton.h"
#include "engine/io/Clock.h"
#include "common/GameType.h"

namespace KelvraMatch {

// The two pools of lives (campaign, tournament) and their regeneration: a spent life comes back
// 1800 s after the reference time, counted on the tamper-resistant clock. One persistent object
// runs the regeneration step every frame; a second one destroys itself.
class LifeManager : public kelvra::Behaviour, public kelvra::Singleton<LifeManager> {
 public:
  using Seconds = std::chrono::seconds;

  class LifeItem {
   public:
    explicit LifeItem(GameType type);  // 5 lives, reference and report times now, 30:00 left
    GameType gameType;
    int lifes() const { return lifes_; }
    void SetLifes(int value);          // clamped to 0..maxLifes
    kelvra::DateTime lastUsedLife;     // reference time of the next life
    kelvra::DateTime lastSec;          // when the countdown was last reported
    Seconds currentTime{1800};         // time left until the next life, as last reported

   private:
    int lifes_ = 5;
  };

  static constexpr double lifeInterval = 1800.0;

  static inline kelvra::Event<GameType, std::int32_t> OnLifeChanged;
  static inline kelvra::Event<GameType, Seconds> OnTimeChanged;
  static inline std::vector<LifeItem> lifeItems;

  // The first lives owner made stays the one (it persists across scenes; a later one removes
  // itself).
  LifeManager() : Singleton(KeepFirst{}) {}
  // Adds a persistent "LifeManager" node under root unless one exists; returns the live object.
  static LifeManager& EnsureExists(kelvra::Node& root);

  static kelvra::DateTime GetCurrentTime();  // the tamper-resistant clock
  static LifeItem* GetItem(GameType gameType);
  static int GetLife(GameType gameType);                   // 0 without an item
  static void SetLife(GameType gameType, int lifes);       // clamps, raises OnLifeChanged
  static void SetLastUsedLife(GameType gameType, kelvra::DateTime lastUsedLife);
  static void UseLife(GameType gameType);                  // spends one and saves
  static void AddLife(GameType gameType, int life, bool save);

  // One regeneration step with `now`; the object runs it every frame with GetCurrentTime().
  static void RegenerateStep(kelvra::DateTime now);

 protected:
  void OnCreate() override;
  void Update() override;

 private:
  bool duplicate_ = false;
};

}  // namespace KelvraMatch
