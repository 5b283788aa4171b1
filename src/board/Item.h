#pragma once
#include <cstdint>
#include <string>

#include "board/LevelTypes.h"
#include "engine/core/Behaviour.h"
#include "engine/core/Math.h"

namespace kelvra { class Image; class Node; class Text; }

namespace KelvraMatch {

class ItemAnimEvents;
class LevelManager;
class Square;
class StripesWrappEffect;

// How a piece goes: whether its points pop up, and whether a striped piece fires its own line
// (a piece hit directly by a line, a boost or the finale; a chained one fires through the chain).
struct DestroyOptions {
  bool showScore = false;
  bool firesOwnLine = false;
};

// One piece: colour, kind and the display states of chains, falls, kind changes and destruction.
class Item : public kelvra::Behaviour {
 public:
  Item(LevelManager& level, Square* squareIn, bool fallingIn);
  ~Item() override;

  Square* square = nullptr;
  int COLOR = 0;
  ItemsTypes CurrentType = ItemsTypes::NONE;
  ItemsTypes NextType = ItemsTypes::NONE;
  ItemsTypes debugType = ItemsTypes::NONE;
  bool falling = false;
  bool justCreatedItem = false;
  bool destroying = false;
  bool appeared = false;
  bool animationFinished = false;
  bool awaken = false;
  bool extraChecked = false;
  int bombTimer = 0;
  bool has5sec = false;         // carries the "5sec" bonus child (time levels)
  const std::uint64_t serial;   // unique among the pieces of its level controller (tests)

  void GenColor(int exceptColor = -1, bool onlyNONEType = false);
  void SetColor(int color);          // recolour an ordinary piece
  void SetIngr(int i);
  void ChangeType();                 // make NextType current (with the appear display)
  void StartFalling(bool animate = true);
  bool GetNearEmptySquares();
  void DestroyItem(DestroyOptions options = {});
  void DestroyHorizontal(bool boost);
  void DestroyVertical(bool boost);
  void AwakeItem();
  void SleepItem();
  void SetLight(bool on);
  void PlayTip();
  // Destroyed with score one physics step later (the piece that fired a line).
  void DestroyAfterPhysicsStep() {
    destroyPending_ = true;
    StartRoutine(DirectLineCor(false));
  }
  void PlayAppear();
  // Removes the piece at once without effects (reshuffle and board teardown); smooth fades it.
  void Remove(bool smooth);
  void DrawInFront(int order);
  // Something changed how the piece looks (its chain state, a timer): Update runs again until the
  // piece is at rest. A resting piece is left out of the frame's update pass.
  void WakeDisplay() { SetPassWanted(Pass::Update, true); }
  bool lit() const { return lit_; }
  // Being destroyed, or about to be: until the destruction has done everything it does (the
  // animation, the line a striped piece fires, the piece it leaves), so the move cycle waits for it.
  bool InDestroyAnimation() const { return destroyPending_ || (destroying && destroyRunning_); }
  bool IsOrdinary() const { return CurrentType == ItemsTypes::NONE && NextType == ItemsTypes::NONE; }
  bool IsIngredient() const { return CurrentType == ItemsTypes::INGREDIENT; }
  bool IsChocoBomb() const { return CurrentType == ItemsTypes::CHOCOBOMB; }
  LevelManager& level() const { return level_; }
  StripesWrappEffect* stripes() const { return stripes_; }   // the overlay of a striped piece

 protected:
  void OnCreate() override;
  void OnEnable() override;
  void Update() override;
  void OnDestroy() override;

 private:
  kelvra::Routine FallingCor(bool animate);
  kelvra::Routine ChangeTypeCor();
  kelvra::Routine DestroyCor(DestroyOptions options);
  kelvra::Routine DirectLineCor(bool horizontal);
  kelvra::Routine FadeOutCor();
  void RefreshSprite();
  void BombSetup();
  void WrapStripes();
  bool DisplayAtRest(double now) const;

  LevelManager& level_;
  kelvra::Image* image_ = nullptr;
  kelvra::Node* glow_ = nullptr;
  kelvra::Text* timer_ = nullptr;
  StripesWrappEffect* stripes_ = nullptr;
  ItemAnimEvents* animEvents_ = nullptr;
  bool lit_ = false;
  bool colored_ = false;
  double tipUntil_ = -1;
  double appearStart_ = -1;
  double destroyStart_ = -1;
  double landStart_ = -1;
  bool startFalling_ = false;
  bool destroyPending_ = false;   // destroyed after the next physics step
  bool destroyRunning_ = false;   // DestroyCor has not finished
  kelvra::RoutineHandle fallRoutine_;
};

}  // namespace KelvraMatch
