#pragma once
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/ui/Pointer.h"
#include "player/MapProgressManager.h"

namespace kelvra { class Node; class Button; }

namespace KelvraMatch {

// The campaign map: a winding path of level markers ("Levels/Level1" ... "Levels/LevelN", level 1
// at the bottom) over a tall picture, scrolled by dragging or the mouse wheel. Each marker shows
// its level's stars from the progress provider; a level is open when the level before it has been
// won (a best score above 0). When the map shows, the next level to play is brought into view.
// A tap on an open marker raises the map's level-selected event.
class LevelMapView : public kelvra::Behaviour, public kelvra::DragHandler {
 public:
  static constexpr float kMarkerSpacingPx = 170;

  // Builds "LevelsMap" under the scene with one marker per level (CountLevels of the level files).
  static void Build(kelvra::Node& scene, int levelCount);

  MapProgressManager* progress = nullptr;  // default: the save store's stars

  bool IsLevelOpen(int level) const;
  int Stars(int level) const;
  int NextLevelToPlay() const;   // the highest open level
  float scrollOffset() const { return offset_; }
  void ScrollToLevel(int level);  // centres that marker (clamped to the map)
  void Refresh();                 // stars and locks from the provider

  bool AcceptsDrag() const override { return IsActiveAndEnabled(); }
  void OnDrag(const kelvra::PointerEvent& ev) override;
  void OnScroll(float deltaPx) override;

 protected:
  void OnCreate() override;
  void OnEnable() override;

 private:
  void SetOffset(float offsetPx);
  float MaxOffset() const;
  kelvra::Vec2 MarkerPosition(int level) const;  // in the content's space
  kelvra::Node* content_ = nullptr;
  std::vector<kelvra::Button*> markers_;
  float offset_ = 0;   // 0: level 1 at the bottom of the screen; grows upwards
  mutable MapProgressManager defaultProgress_;
};

}  // namespace KelvraMatch
