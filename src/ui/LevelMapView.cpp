#include "ui/LevelMapView.h"

#include <algorithm>
#include <cmath>

#include "board/LevelData.h"
#include "common/Backgrounds.h"
#include "common/Theme.h"
#include "engine/audio/SoundBase.h"
#include "engine/core/Node.h"
#include "engine/core/Scenes.h"
#include "engine/core/Time.h"
#include "engine/gfx/PixelCanvas.h"
#include "engine/gfx/Sprites.h"
#include "engine/io/Preferences.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Layout.h"
#include "engine/ui/Text.h"
#include "play/AnimationManager.h"
#include "play/GUIEvents.h"
#include "play/InitScript.h"
#include "play/LevelMapEvents.h"
#include "player/SaveManager.h"

namespace KelvraMatch {

using kelvra::Node;
using kelvra::Rect;
using kelvra::Vec2;

namespace {

constexpr float kBottomMarginPx = 230;  // level 1 sits this far above the bottom edge
constexpr float kTopBarPx = 150;
constexpr const char* kStar = "\xE2\x98\x85";
constexpr float kAreaOverlapPx = 220;   // an area's picture fades out over the area below
constexpr float kBannerTopPx = kTopBarPx + 134, kBannerHiddenPx = 270;  // under the resources bar

// The dots of the path, in the area's colour.
std::string DotSprite(int area) {
  const std::string name = "map/dot" + std::to_string(area);
  if (!kelvra::Sprites::Has(name)) {
    kelvra::PixelCanvas c(24, 24);
    c.FillCircle({12, 12}, 11, kelvra::Color{20, 16, 50, 90});
    c.FillCircle({12, 12}, 9, AreaPathColor(area).WithAlpha(225));
    kelvra::Sprites::Register(name, std::move(c));
  }
  return name;
}

// A dark ribbon edged in the area's colour, for the area's sign and banner.
std::string RibbonSprite(int area, int width, int height) {
  const std::string name = "map/ribbon" + std::to_string(area) + "_" + std::to_string(width) + "x" + std::to_string(height);
  if (!kelvra::Sprites::Has(name)) {
    const float w = static_cast<float>(width), h = static_cast<float>(height), r = h * 0.3f;
    kelvra::PixelCanvas c(width, height);
    c.FillRoundRectShadow({4, 6, w - 8, h - 8}, r, 4, kelvra::Color{0, 0, 0, 70});
    c.FillRoundRect({2, 2, w - 4, h - 8}, r, kelvra::Color{22, 16, 48, 215});
    c.StrokeRoundRect({3, 3, w - 6, h - 10}, r, 3, AreaPathColor(area));
    kelvra::Sprites::Register(name, std::move(c));
  }
  return name;
}

std::string AreaNumberText(int area) { return "AREA " + std::to_string(area + 1); }


// A small padlock for the markers of levels not open yet.
std::string LockSprite() {
  const std::string name = "map/lock";
  if (!kelvra::Sprites::Has(name)) {
    kelvra::PixelCanvas c(44, 48);
    c.StrokeRoundRect({10, 2, 24, 30}, 11, 5, kelvra::Color{70, 70, 80, 255});
    c.FillRoundRect({4, 18, 36, 28}, 6, kelvra::Color{70, 70, 80, 255});
    c.FillRoundRect({7, 21, 30, 22}, 4, kelvra::Color{255, 206, 90, 255});
    c.FillCircle({22, 30}, 4, kelvra::Color{70, 70, 80, 255});
    kelvra::Sprites::Register(name, std::move(c));
  }
  return name;
}

}  // namespace

void LevelMapView::Build(Node& scene, int levelCount) {
  Node& map = scene.AddChild("LevelsMap");
  kelvra::Layout::Place(map, Rect{0, 0, 720, 1280});
  // A longer phone's screen: the map fills it, the first levels at its bottom, the bar at its top.
  kelvra::Layout::GrowWithCanvas(map, kelvra::Layout::Grow::Stretch);
  auto& back = map.AddComponent<kelvra::Image>(MapBackgroundSprite());
  back.raycastTarget = true;  // a drag anywhere scrolls the map
  Node& levels = map.AddChild("Levels");
  levels.SetLocalPosition({-360, -640});  // content space: canvas pixels from the map's top-left
  kelvra::Layout::GrowWithCanvas(levels, kelvra::Layout::Grow::Bottom);
  auto& view = map.AddComponent<LevelMapView>();
  view.content_ = &levels;
  // The areas' pictures, bottom to top: each one's faded bottom lies over the area below.
  const int areas = (levelCount + kLevelsPerArea - 1) / kLevelsPerArea;
  for (int a = 0; a < areas; ++a) {
    const int first = a * kLevelsPerArea + 1, last = std::min(levelCount, first + kLevelsPerArea - 1);
    const float bottom = a == 0 ? 1280.0f : view.MarkerPosition(first).y + kMarkerSpacingPx / 2 + kAreaOverlapPx;
    const float top = a == areas - 1 ? std::min(0.0f, view.MarkerPosition(last).y - 420.0f)
                                     : view.MarkerPosition(last).y - kMarkerSpacingPx / 2;
    // Drawn once it comes near the screen (see ShowAreasNearView): a picture takes a while to make.
    auto& picture = Theme::Image(levels, "Area" + std::to_string(a + 1), "", Rect{0, top, 720, bottom - top});
    picture.preserveAspect = false;
    picture.SetEnabled(false);
    view.areas_.push_back(&picture);
  }
  for (int i = 1; i <= levelCount; ++i) {
    const Vec2 pos = view.MarkerPosition(i);
    if (i > 1) {
      // Dots along the path from the previous marker, in the colour of the area they lead into.
      const Vec2 prev = view.MarkerPosition(i - 1);
      for (int d = 1; d <= 3; ++d) {
        Node& dot = levels.AddChild("Path" + std::to_string(i) + "_" + std::to_string(d));
        const float t = d / 4.0f;
        dot.SetLocalPosition(prev + (pos - prev) * t);
        dot.SetSize({18, 18});
        dot.AddComponent<kelvra::Image>(DotSprite(AreaOfLevel(i)));
      }
    }
  }
  // Where an area begins: a sign beside the path between its first level and the last of the area
  // before, on the side with more room.
  for (int a = 1; a < areas; ++a) {
    const int first = a * kLevelsPerArea + 1;
    const Vec2 below = view.MarkerPosition(first - 1), above = view.MarkerPosition(first);
    constexpr float kSignW = 240, kSignH = 76, kMarkerHalf = 60, kEdge = 16;
    const float leftRoom = std::min(below.x, above.x) - kMarkerHalf - kEdge;
    const float rightRoom = 720 - kEdge - (std::max(below.x, above.x) + kMarkerHalf);
    const float x = leftRoom >= rightRoom ? kEdge + std::max(0.0f, leftRoom - kSignW) * 0.5f
                                          : 720 - kEdge - kSignW - std::max(0.0f, rightRoom - kSignW) * 0.5f;
    const float y = (below.y + above.y) * 0.5f - kSignH / 2;
    auto& sign = Theme::Image(levels, "AreaSign" + std::to_string(a + 1), RibbonSprite(a, 240, 76), Rect{x, y, kSignW, kSignH});
    Theme::Label(sign.node(), "Number", AreaNumberText(a), Rect{12, 6, 216, 24}, 20, AreaPathColor(a));
    Theme::Label(sign.node(), "Name", AreaName(a), Rect{12, 28, 216, 34}, 26, Theme::kTextLight);
  }
  for (int i = 1; i <= levelCount; ++i) {
    const Vec2 pos = view.MarkerPosition(i);
    auto& b = Theme::Button(levels, "Level" + std::to_string(i), std::to_string(i),
                            Rect{pos.x - 56, pos.y - 56, 112, 112}, Theme::ButtonStyle::Orange);
    b.onClick.ConnectForever([i] { LevelMapEvents::LevelSelected.Invoke(i); });
    auto& stars = Theme::Label(b.node(), "Stars", "", Rect{-24, 94, 160, 50}, 40, Theme::kAccent);
    stars.shadowColor = kelvra::Color{0, 0, 0, 150};
    stars.shadowOffset = {0, 2};
    Theme::Image(b.node(), "Lock", LockSprite(), Rect{70, 64, 44, 48});
    view.markers_.push_back(&b);
  }
  // The area banner, under the title bar (it slides out from behind it).
  Node& banner = map.AddChild("AreaBanner");
  kelvra::Layout::Place(banner, Rect{110, kBannerTopPx - kBannerHiddenPx, 500, 108});
  kelvra::Layout::GrowWithCanvas(banner, kelvra::Layout::Grow::Top);
  banner.SetSortingOrder(4);
  banner.AddComponent<kelvra::Image>(RibbonSprite(0, 500, 108));
  Theme::Label(banner, "Number", AreaNumberText(0), Rect{20, 8, 460, 30}, 26, AreaPathColor(0));
  Theme::Title(banner, "Name", AreaName(0), Rect{20, 36, 460, 58}, 44);
  banner.SetActive(false);
  view.banner_ = &banner;
  // The bar over the map: the title and the settings.
  Node& bar = map.AddChild("TopBar");
  kelvra::Layout::Place(bar, Rect{0, 0, 720, kTopBarPx});
  kelvra::Layout::GrowWithCanvas(bar, kelvra::Layout::Grow::Top);
  bar.SetSortingOrder(5);
  Theme::Panel(bar, "Back", Rect{0, -20, 720, kTopBarPx + 20}, Theme::PanelStyle::Dark);
  Theme::Title(bar, "Title", "Campaign", Rect{150, 30, 420, 90}, 52);
  auto& settings = Theme::Button(bar, "Settings", "\xE2\x9A\x99", Rect{590, 30, 110, 90}, Theme::ButtonStyle::Blue);
  settings.onClick.ConnectForever([] {
    if (Node* w = AnimationManager::FindWindow("Settings")) GUIEvents::Settings(*w);
  });
}

// Level 1 is at (360, 1050) and level 2 at about (503, 880): each level is 170 higher, and the
// sine keeps x between 170 and 550.
Vec2 LevelMapView::MarkerPosition(int level) const {
  // A gentle S-curve up the map.
  const float x = 360.0f + 190.0f * std::sin((level - 1) * 0.85f);
  const float y = 1280.0f - kBottomMarginPx - (level - 1) * kMarkerSpacingPx;
  return {x, y};
}

void LevelMapView::OnCreate() {
  if (!content_) content_ = node().Find("Levels");
  if (!banner_) banner_ = node().Find("AreaBanner");
  if (areas_.empty() && content_)
    for (int a = 1; Node* n = content_->Find("Area" + std::to_string(a)); ++a) areas_.push_back(n->GetComponent<kelvra::Image>());
  if (markers_.empty() && content_)
    for (const auto& c : content_->children())
      if (auto* b = c->GetComponent<kelvra::Button>(); b && c->name().rfind("Level", 0) == 0) markers_.push_back(b);
}

int LevelMapView::Stars(int level) const {
  // The higher of the two records wins: 2 from the provider and 3 on the device give 3. The final
  // clamp matches the three star glyphs that Refresh draws.
  int stars = (progress ? *progress : defaultProgress_).LoadLevelStarsCount(level);
  // The device's own record counts too (a level won without a connection, the development key).
  stars = std::max(stars, kelvra::Preferences::Instance().GetInt(
                              std::string(GameTypeName(InitScript::currentGameType)) + "_" + MapProgressManager::GetLevelKey(level)));
  return std::clamp(stars, 0, 3);
}

// Only the level directly before counts. Level 5 opens when the score stored for level 4 is above
// 0 or level 4 has a star; level 1 needs no record.
bool LevelMapView::IsLevelOpen(int level) const {
  if (level <= 1) return true;
  const std::string scoreKey = std::string(GameTypeName(InitScript::currentGameType)) + "_Score" + std::to_string(level - 1);
  return kelvra::Preferences::Instance().GetInt(scoreKey) > 0 || Stars(level - 1) > 0;
}

int LevelMapView::NextLevelToPlay() const {
  int next = 1;
  // The loop does not stop at a locked level: with 1, 2 and 4 open the result is 4. Without
  // markers it is 1.
  for (int i = 1; i <= static_cast<int>(markers_.size()); ++i)
    if (IsLevelOpen(i)) next = i;
  return next;
}

void LevelMapView::Refresh() {
  for (std::size_t k = 0; k < markers_.size(); ++k) {
    const int level = static_cast<int>(k) + 1;
    kelvra::Button* b = markers_[k];
    const bool open = IsLevelOpen(level);
    const int stars = Stars(level);
    b->interactable = open;
    if (auto* img = b->node().GetComponent<kelvra::Image>())
      img->SetSprite(Theme::ButtonSprite(open ? Theme::ButtonStyle::Orange : Theme::ButtonStyle::Gray, 112, 112));
    if (Node* lock = b->node().Find("Lock")) lock->SetActive(!open);
    if (Node* s = b->node().Find("Stars")) {
      s->SetActive(open);
      // Won stars in gold, the rest dim: one label per star keeps the row centred.
      if (auto* t = s->GetComponent<kelvra::Text>()) {
        std::string text;
        // The won stars come first: 2 stars give kStar twice, then the other glyph once.
        for (int i = 0; i < 3; ++i) text += i < stars ? kStar : "\xE2\x98\x86";
        t->SetText(text);
        // The colour covers the whole label: the accent from one star up, the pale tone at zero.
        t->SetColor(stars > 0 ? Theme::kAccent : kelvra::Color{255, 240, 220, 200});
      }
    }
  }
}

float LevelMapView::MaxOffset() const {
  if (markers_.empty()) return 0;
  // The last marker may come down to just under the top bar.
  const float lastY = MarkerPosition(static_cast<int>(markers_.size())).y;
  // With 10 levels the last marker is at y = -480, so the map may move 270 + 480 = 750 pixels.
  // With 4 levels it is at 540, the difference is negative and the map stays still.
  return std::max(0.0f, kTopBarPx + 120.0f - lastY);
}

// The one place that changes offset_, so the scroll range holds for every caller. A larger offset
// moves the content down and brings higher levels into view.
void LevelMapView::SetOffset(float offsetPx) {
  offset_ = std::clamp(offsetPx, 0.0f, MaxOffset());
  if (content_) content_->SetLocalPosition({-360, -640 + offset_});
}

// 640 is half the screen height. Level 6 at y = 200 needs an offset of 440; level 1 at 1050 would
// need -410, which SetOffset turns into 0.
void LevelMapView::ScrollToLevel(int level) { SetOffset(640.0f - MarkerPosition(level).y); }

void LevelMapView::OnDrag(const kelvra::PointerEvent& ev) { SetOffset(offset_ + ev.delta.y); }
void LevelMapView::OnScroll(float deltaPx) { SetOffset(offset_ + deltaPx); }

void LevelMapView::OnEnable() {
  Refresh();
  ScrollToLevel(NextLevelToPlay());
  ShowAreasNearView();
}

int LevelMapView::AreaInView() const {
  if (markers_.empty()) return 0;
  const float middle = 640.0f - offset_;   // the content's y at the middle of the screen
  const int level = static_cast<int>(std::lround((1280.0f - kBottomMarginPx - middle) / kMarkerSpacingPx)) + 1;
  return AreaOfLevel(std::clamp(level, 1, static_cast<int>(markers_.size())));
}

void LevelMapView::ShowBanner(int area) {
  bannerArea_ = area;
  bannerSec_ = 0;
  if (auto* img = banner_->GetComponent<kelvra::Image>()) img->SetSprite(RibbonSprite(area, 500, 108));
  if (Node* n = banner_->Find("Number"))
    if (auto* t = n->GetComponent<kelvra::Text>()) {
      t->SetText(AreaNumberText(area));
      t->SetColor(AreaPathColor(area));
    }
  if (Node* n = banner_->Find("Name"))
    if (auto* t = n->GetComponent<kelvra::Text>()) t->SetText(AreaName(area));
  banner_->SetActive(true);
}

void LevelMapView::ShowAreasNearView() {
  const int inView = AreaInView();
  for (int a = std::max(0, inView - 1); a <= std::min(static_cast<int>(areas_.size()) - 1, inView + 1); ++a)
    if (!areas_[a]->enabled()) {
      areas_[a]->SetSprite(AreaMapSprite(a));
      areas_[a]->SetEnabled(true);
    }
}

void LevelMapView::Update() {
  ShowAreasNearView();
  if (!banner_ || markers_.empty()) return;
  if (const int area = AreaInView(); area != bannerArea_) ShowBanner(area);
  if (!banner_->activeSelf()) return;
  // At most a twentieth of a second a frame: a slow frame (the map being built) skips no banner.
  bannerSec_ += std::min(kelvra::Time::UnscaledDelta(), 0.05f);
  float shown = 1;  // 0: behind the title bar, 1: in full view
  if (bannerSec_ < kBannerInSec) {
    const float t = bannerSec_ / kBannerInSec;
    shown = 1 - (1 - t) * (1 - t);
  } else if (bannerSec_ > kBannerInSec + kBannerHoldSec + kBannerOutSec) {
    banner_->SetActive(false);
    return;
  } else if (bannerSec_ > kBannerInSec + kBannerHoldSec) {
    const float t = (bannerSec_ - kBannerInSec - kBannerHoldSec) / kBannerOutSec;
    shown = 1 - t * t;
  }
  kelvra::Layout::Place(*banner_, Rect{110, kBannerTopPx - (1 - shown) * kBannerHiddenPx, 500, 108});
}

}  // namespace KelvraMatch
