#pragma once
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/Singleton.h"
#include "engine/core/Event.h"
#include "engine/core/Handle.h"
#include "engine/core/Math.h"
#include "common/GameType.h"

namespace kelvra { class Image; class Node; class Text; }

namespace KelvraMatch {

class LevelManager;

// The level's top panel: the level number, moves or time left ("Limit") with its icon and caption,
// the goal icons with their counters, the score, the best score, the score bar with its star
// markers, the pause button and the coin balance ("Coins/Gems", which opens the level's coin
// shop). Everything here only reads the level and the save store.
class BoardHud : public kelvra::Behaviour {
 public:
  static void Build(kelvra::Node& scene);
  // Counter_ on every node below root whose name the counters know (window labels included).
  static void AttachCounters(kelvra::Node& root);

 protected:
  void OnCreate() override;
  void Update() override;

 private:
  void BuildGoalIcons(LevelManager& level);
  kelvra::Node* targets_ = nullptr;
  kelvra::Node* coins_ = nullptr;  // "Coins" with the "Gems" counter
  kelvra::NodeHandle caption_;     // the first level's tutorial caption, found once
  bool captionSought_ = false;     // a scene without the caption (a tournament's) is searched once too
  kelvra::Subscription boardBuilt_;
};

class TargetGUI;

// One text label whose object name selects what it shows ("Score", "Limit", "BestScore",
// "TargetBlocks", "CountIngr", "Gems", "Level", ...), updated every frame. What it reads from the
// preference store (the best score, the open level) is read when it is shown and again when the
// value may have changed (a level picked, a level won, back on the map), not every frame.
class Counter_ : public kelvra::Behaviour {
 public:
  static bool KnowsName(const std::string& name);

  kelvra::Text* txt = nullptr;
  int ingrTrackNumber = 0;
  int totalCount = 0;
  TargetGUI* parentGUI = nullptr;
  float lastTime = 0;
  bool alert = false;
  // The goal texts by target: BLOCKS, COLLECT, ITEMS, CAGES, BOMBS, SCORE ("%n" points, "%s" stars).
  static inline std::vector<std::string> targetDiscriptions = {
      "Clear all the ice from the board", "Bring the ingredients down to the bottom",
      "Collect the pieces shown",         "Break all the cages",
      "Defuse the bombs before they go off", "Reach %n points"};

  // "01:15" for 75 seconds.
  static std::string TimeText(int seconds);
  static constexpr unsigned char kLimitColor[3] = {214, 0, 196};
  // The level screen's "Limit" sits at its anchored position from limitAnchor (its parent's
  // coordinates, canvas pixels) at its scale: a time level's label 15 units further right and
  // smaller, so "00:00" takes the room of a move count. Window labels named "Limit" have no anchor.
  std::optional<kelvra::Vec2> limitAnchor;
  static kelvra::Vec2 LimitAnchoredPosition(bool timeLevel);
  static constexpr float kLimitTimeScale = 0.35f, kLimitMovesScale = 0.5f;

 protected:
  void OnCreate() override;
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

 private:
  enum class Kind { Score, LabelKeepPlay, BestScore, Limit, TargetBlocks, TargetCages, TargetBombs, CountIngr, CountStar,
                    CountIngrForMenu, Gems, Level, TargetDescription1, TargetScore, None };
  void SetText(const std::string& text);
  void UpdateLevelNumber(const LevelManager* lm);
  void UpdateLimit(LevelManager& lm);
  void UpdateGoal(LevelManager& lm);
  void UpdateLevelText(LevelManager& lm);
  std::string GoalDescription(LevelManager& lm) const;
  // The stored value this counter shows (BestScore: the level's best score; Level: the open
  // level), read again only when the game type or level changed or the store may have.
  int Stored(int level);

  Kind kind_ = Kind::None;
  struct StoredValue {
    int value = 0;
    GameType gameType = GameType::Campaign;
    int level = 0;
  };
  std::optional<StoredValue> stored_;
  std::vector<kelvra::Subscription> storeMayChange_;
};

// One goal icon: the counter, and the check mark shown once the goal is met.
class TargetGUI : public kelvra::Behaviour {
 public:
  kelvra::Node* text = nullptr;
  kelvra::Node* check = nullptr;
  kelvra::Node* bigBack = nullptr;
  void Done();
  void Reset();
  void SetBack(bool show);
};

// The moves or time icon (sprites[0] moves, sprites[1] time) and its caption "MOVES" / "TIME".
class MovesTime : public kelvra::Behaviour {
 public:
  std::vector<std::string> sprites;
 protected:
  void OnEnable() override;
  void Update() override;
 private:
  int shownLimitType_ = -1;
};

class MovesLabel : public kelvra::Behaviour {
 protected:
  void Update() override;
};

// The level's background picture, one per 20 levels.
class Background : public kelvra::Behaviour {
 public:
  std::vector<std::string> pictures;
 protected:
  void OnEnable() override { Show(); }
  void Update() override;
 private:
  void Show();
  int shownLevel_ = -1;
};

// Score bar: the fill follows the score up to the third star; star markers 1 and 2 sit at their
// share of the third star's score on a bar 532 units wide centred on 0, each at least a marker's
// width left of the next.
class ProgressBarScript : public kelvra::Behaviour, public kelvra::Singleton<ProgressBarScript> {
 public:
  static constexpr float kWidth = 532;
  static constexpr float kStarMarkerGap = 44;  // a star marker's width
  kelvra::Node* slider = nullptr;
  kelvra::Node* stars[3] = {};
  static float StarMarkerX(int starScore, int star3);
  void PrepareStars(LevelManager& level);

 protected:
  void Update() override;
};

// Fades a graphic along a curve (looping by default).
// A looping fade rests at full opacity after kRestAfterLoops loops with nothing touched (an idle
// screen then draws nothing) and starts again at the next input.
class GUIFadeAnim : public kelvra::Behaviour {
 public:
  static constexpr int kRestAfterLoops = 3;
  float speed = 2;
  bool loop = true;
  bool disableWhenFinish = false;
  float alpha = 1;
  float timer = 0;
  static float AlphaCurve(float t);  // 1 -> 0.35 -> 1
 protected:
  void OnEnable() override {
    timer = 0;
    untouchedLoops_ = 0;
  }
  void Update() override;
 private:
  int untouchedLoops_ = 0;
};

// Shows its objects only in one game type.
class GameTypeToggleObject : public kelvra::Behaviour {
 public:
  std::vector<kelvra::Node*> toggleObject;
  bool enableForTournament = false;
 protected:
  void OnCreate() override;
};

}  // namespace KelvraMatch
