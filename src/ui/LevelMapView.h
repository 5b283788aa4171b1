#pragma once
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/ui/Pointer.h"
#include "player/MapProgressManager.h"

namespace kelvra { class Node; class Button; class Image; }

namespace KelvraMatch {

// The campaign map: a winding path of level markers ("Levels/Level1" ... "Levels/LevelN", level 1
// at the bottom), scrolled by dragging or the mouse wheel. Every block of twenty levels is an area
// ("Levels/Area1" ...) with its own picture, path colour and name; a sign marks where one area
// gives way to the next ("Levels/AreaSign2" ...), and the banner "AreaBanner" slides in under the
// title bar with the area's name whenever the area in the middle of the screen changes (also when
// the map shows). Each marker shows its level's stars from the progress provider; a level is open
// when the level before it has been won (a best score above 0). When the map shows, the next level
// to play is brought into view. A tap on an open marker raises the map's level-selected event.
class LevelMapView : public kelvra::Behaviour, public kelvra::DragHandler {
 public:
  static constexpr float kMarkerSpacingPx = 170;
  static constexpr float kBannerInSec = 0.35f, kBannerHoldSec = 2.2f, kBannerOutSec = 0.4f;

  // Builds "LevelsMap" under the scene with one marker per level (CountLevels of the level files).
  static void Build(kelvra::Node& scene, int levelCount);

  MapProgressManager* progress = nullptr;  // default: the save store's stars

  bool IsLevelOpen(int level) const;
  int Stars(int level) const;
  int NextLevelToPlay() const;   // the highest open level
  float scrollOffset() const { return offset_; }
  void ScrollToLevel(int level);  // centres that marker (clamped to the map)
  void Refresh();                 // stars and locks from the provider
  int AreaInView() const;         // the area of the level nearest the middle of the screen
  int BannerArea() const { return bannerArea_; }  // the area the banner last showed (-1: none yet)

  bool AcceptsDrag() const override { return IsActiveAndEnabled(); }
  void OnDrag(const kelvra::PointerEvent& ev) override;
  void OnScroll(float deltaPx) override;

 protected:
  void OnCreate() override;
  void OnEnable() override;
  void Update() override;

 private:
  void SetOffset(float offsetPx);
  float MaxOffset() const;
  kelvra::Vec2 MarkerPosition(int level) const;  // in the content's space
  void ShowBanner(int area);
  void ShowAreasNearView();   // the pictures of the area in view and its neighbours
  kelvra::Node* content_ = nullptr;
  kelvra::Node* banner_ = nullptr;
  int bannerArea_ = -1;
  float bannerSec_ = 0;   // time since the banner started sliding in
  std::vector<kelvra::Button*> markers_;
  std::vector<kelvra::Image*> areas_;
  float offset_ = 0;   // 0: level 1 at the bottom of the screen; grows upwards
  mutable MapProgressManager defaultProgress_;
};

}  // namespace KelvraMatch
