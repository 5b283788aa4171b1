#pragma once
#include <optional>

#include "engine/core/Behaviour.h"
#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace kelvra { class Animation; class Image; class Node; }

namespace KelvraMatch {

class Item;
class LevelManager;

// The overlay of a striped piece: two arrows at the ends of the line the piece fires (its column,
// or its row for a horizontal one) that slide out by `offset` and back, 1 s each way, for ever, and
// a glow "BombSelection" twice the piece's size at its centre. Arrows and glow draw one sorting
// order below the piece's own picture, so they peek out from behind it. With reduce motion the
// arrows rest halfway out. When nothing has been touched for kDozeAfterSec the arrows finish their
// round trip and rest tucked in (an idle board draws nothing); the next touch sends them out again.
class StripesWrappEffect : public kelvra::Behaviour {
 public:
  StripesWrappEffect(bool horizontal, kelvra::Color color) : horizontal_(horizontal), color_(color) {}

  kelvra::Node* topArrow = nullptr;        // the arrow at the top (right end of a horizontal piece)
  kelvra::Node* bottomArrow = nullptr;     // the arrow at the bottom (left end)
  kelvra::Node* bombSelection1 = nullptr;  // the glow "BombSelection"
  kelvra::Node* itemSprite = nullptr;      // the piece's node, whose picture the overlay sits under
  float offset = 0.2f;

  static constexpr double kLegSec = 1.0;
  static constexpr double kDozeAfterSec = 6;
  static constexpr float kArrowRest = 0.62f;   // arrow centre from the piece's centre, at rest
  // How far the arrows are out at a time since the effect was made: 0 → offset → 0, linear.
  float Shift(double sinceStart) const;
  bool horizontal() const { return horizontal_; }

 protected:
  void OnCreate() override;
  void Update() override;

 private:
  void Place(float shift);
  void SyncOrder();
  bool horizontal_;
  kelvra::Color color_;
  bool still_ = false;
  bool resting_ = false;
  double start_ = 0, lastActive_ = 0;
  std::optional<int> pieceOrder_;
};

// The burst of a special piece going off (a striped piece firing, a bomb exploding): it grows to
// 20 times its size over 1 s while it fades. Pooled on the level's effects layer; Play restarts
// it. With reduce motion it lights at a fixed size and fades where it is.
class BombExplosion : public kelvra::Behaviour {
 public:
  static constexpr float kGrowth = 20;
  static constexpr double kSec = 1.0;
  static constexpr float kStillScale = 8;
  void Play(kelvra::Vec2 pos, kelvra::Color color);
  bool playing() const { return playing_; }
  double startedAt() const { return start_; }

 protected:
  void OnCreate() override;
  void Update() override;

 private:
  kelvra::Image* image_ = nullptr;
  kelvra::Color color_{};
  double start_ = 0;
  bool still_ = false;
  bool playing_ = false;
};

// The end event of a piece's destroy animation: marks the piece's destroy animation as ended,
// which the piece's destruction waits for.
class ItemAnimEvents : public kelvra::Component {
 public:
  explicit ItemAnimEvents(Item& itemIn) : item(&itemIn) {}
  Item* item;
  void SetAnimationDestroyingFinished();
};

// The board's entry: the clip "appear" on the board container slides it in from the right
// (x from P.x + 15 to P.x − 0.2 at 0.7 s, P.x at 0.8 s; y at P.y) and at 1 s calls
// EndAnimGamField, which moves a level waiting for it on to PrepareBoosts. With reduce motion the
// board stands at P for that second.
class GameFieldAnim : public kelvra::Behaviour {
 public:
  explicit GameFieldAnim(LevelManager& level) : level_(level) {}
  void Play(kelvra::Vec2 target);
  void Stop();
  void EndAnimGamField();
  bool playing() const;

 protected:
  void OnCreate() override;

 private:
  LevelManager& level_;
  kelvra::Animation* anim_ = nullptr;
};

}  // namespace KelvraMatch
