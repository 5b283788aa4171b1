// The level screen's counters and decorations, and the campaign map, in the real "game" scene.
#include <filesystem>

#include <gtest/gtest.h>

#include "board/LevelData.h"

#include "common/Backgrounds.h"
#include "engine/audio/SoundBase.h"
#include "engine/core/Input.h"
#include "engine/core/Log.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "play/GameSceneFixture.h"
#include "ui/BoardHud.h"
#include "ui/LevelMapView.h"

namespace KelvraMatch::test {
namespace {

using LevelScreen = GameScene;

kelvra::Text* TextOf(const std::string& path) {
  auto* n = kelvra::Engine::Find(path);
  return n ? n->GetComponent<kelvra::Text>() : nullptr;
}

// The split is by 60, so 75 gives 1 and 15; a negative time shows as zero.
TEST(HudText, TimeIsMinutesAndSecondsInTwoDigits) {
  const struct {
    int seconds;
    const char* text;
  } cases[] = {{75, "01:15"}, {30, "00:30"}, {0, "00:00"}, {600, "10:00"}, {-4, "00:00"}};
  for (const auto& c : cases) EXPECT_EQ(Counter_::TimeText(c.seconds), c.text) << c.seconds;
}

// The share of the third star's score is cut to a whole percent, then placed on a bar 532 wide and
// centred on 0. For 1150 of 1800 that is 63.9, cut to 63, and 63 * 5.32 - 266 = 69.16; half the
// score lands at 0 and all of it at 266.
TEST(HudText, StarMarkersSitAtTheirShareOfTheThirdStar) {
  EXPECT_FLOAT_EQ(ProgressBarScript::StarMarkerX(1150, 1800), 63 * 5.32f - 266);
  EXPECT_FLOAT_EQ(ProgressBarScript::StarMarkerX(900, 1800), 0);
  EXPECT_FLOAT_EQ(ProgressBarScript::StarMarkerX(1800, 1800), 266);
}

// Level 1's second and third stars lie close (1450 and 1550 points): the second marker keeps a
// marker's width from the third instead of stacking on it; the first keeps its share.
TEST_F(LevelScreen, CloseStarMarkersDoNotStack) {
  StartLevel(1);
  auto* bar = ProgressBarScript::TryInstance();
  ASSERT_TRUE(bar && bar->stars[0] && bar->stars[1] && bar->stars[2]);
  const float x1 = bar->stars[0]->localPosition().x, x2 = bar->stars[1]->localPosition().x,
              x3 = bar->stars[2]->localPosition().x;
  EXPECT_FLOAT_EQ(x3, 266);
  EXPECT_FLOAT_EQ(x2, 266 - ProgressBarScript::kStarMarkerGap);
  EXPECT_FLOAT_EQ(x1, ProgressBarScript::StarMarkerX(1150, 1550));
}

TEST_F(LevelScreen, TimeLimitShowsMinutesAndTurnsRedAtThirtySeconds) {
  StartLevel(9);  // a time level
  auto* limit = TextOf("**/TopPanel/Limit");
  std::vector<kelvra::Sound> played;
  auto sub = kelvra::SoundBase::Instance().player().played().Connect([&](kelvra::Sound s) { played.push_back(s); });
  lm().SetLimit(75);
  world->te.Frames(2);
  EXPECT_EQ(limit->text(), "01:15");
  EXPECT_EQ(limit->color(), (kelvra::Color{214, 0, 196, 255}));
  lm().SetLimit(30);
  world->te.Frames(30);
  EXPECT_EQ(limit->text(), "00:30");
  EXPECT_EQ(limit->color(), (kelvra::Color{255, 40, 40, 255}));
  EXPECT_EQ(std::count(played.begin(), played.end(), kelvra::SoundBase::timeOut), 1);
  EXPECT_EQ(TextOf("**/TopPanel/MovesLabel")->text(), "TIME");
  // Anchored at (-445, -91), scale 0.35: 15 units right of a move count's place, at the same height.
  auto& counter = *limit->node().GetComponent<Counter_>();
  ASSERT_TRUE(counter.limitAnchor);
  EXPECT_EQ(limit->node().localPosition(), (*counter.limitAnchor + kelvra::Vec2{-445, 91}));
  EXPECT_FLOAT_EQ(limit->node().localScale().x, 0.35f);
}

TEST_F(LevelScreen, FewMovesTurnTheLimitRedAndAlertOnce) {
  StartLevel(1);
  auto* limit = TextOf("**/TopPanel/Limit");
  std::vector<kelvra::Sound> played;
  auto sub = kelvra::SoundBase::Instance().player().played().Connect([&](kelvra::Sound s) { played.push_back(s); });
  lm().SetLimit(5);
  world->te.Frames(20);
  EXPECT_EQ(limit->text(), "5");
  EXPECT_EQ(limit->color(), (kelvra::Color{255, 40, 40, 255}));
  EXPECT_EQ(std::count(played.begin(), played.end(), kelvra::SoundBase::alert), 1);
  lm().SetLimit(6);
  world->te.Frames(2);
  lm().SetLimit(4);
  world->te.Frames(2);
  EXPECT_EQ(std::count(played.begin(), played.end(), kelvra::SoundBase::alert), 2);
  EXPECT_EQ(TextOf("**/TopPanel/Level")->text(), "Campaign_LEVEL 1");
  EXPECT_EQ(TextOf("**/TopPanel/MovesLabel")->text(), "MOVES");
  auto& counter = *limit->node().GetComponent<Counter_>();
  ASSERT_TRUE(counter.limitAnchor);
  EXPECT_EQ(limit->node().localPosition(), (*counter.limitAnchor + kelvra::Vec2{-460, 91}));
  EXPECT_FLOAT_EQ(limit->node().localScale().x, Counter_::kLimitMovesScale);
}

TEST_F(LevelScreen, BestScoreFollowsTheStoredScoreOfTheLevelAndAWin) {
  kelvra::Preferences::Instance().SetInt("Campaign_Score2", 120);
  StartLevel(1);
  auto* best = TextOf("**/TopPanel/BestScore");
  ASSERT_NE(best, nullptr);
  EXPECT_EQ(best->text(), "Best score:0");
  lm().SetCurrentLevel(2);  // another level: its own stored score
  world->te.Frames(1);
  EXPECT_EQ(best->text(), "Best score:120");
  // A win stores the better score before the complete window opens; the label follows.
  lm().SetScore(900);
  lm().SetGameStatus(GameState::PreWinAnimations);
  ASSERT_TRUE(RunUntil([&] { return state() == GameState::Win; }));
  world->te.Frames(1);
  ASSERT_GT(lm().score(), 120);  // the moves left were added on the way
  EXPECT_EQ(best->text(), "Best score:" + std::to_string(lm().score()));
}

TEST_F(LevelScreen, GoalCountersShowDoneOverTotalAndTheCheckMark) {
  StartLevel(4);  // pieces to collect
  auto* icon = kelvra::Engine::Find("**/TopPanel/Targets/Ingr0");
  ASSERT_NE(icon, nullptr);
  auto* counter = icon->Find("CountIngr")->GetComponent<kelvra::Text>();
  const int total = lm().settings().ingrTarget[0].count;
  lm().SetCollectLeft(0, total - 2);
  world->te.Frames(2);
  EXPECT_EQ(counter->text(), "2/" + std::to_string(total));
  EXPECT_FALSE(icon->Find("Check")->activeSelf());
  lm().SetCollectLeft(0, 0);
  world->te.Frames(2);
  EXPECT_TRUE(icon->Find("Check")->activeSelf());
  EXPECT_FALSE(icon->Find("CountIngr")->activeSelf());
}

TEST_F(LevelScreen, BackgroundPictureChangesEveryTwentyLevels) {
  auto* back = kelvra::Engine::Find("**/GameScene/Background")->GetComponent<kelvra::Image>();
  for (auto [level, first] : {std::pair{1, 1}, {20, 1}, {21, 21}, {40, 21}}) {
    lm().SetCurrentLevel(level);
    world->te.Frames(1);
    EXPECT_EQ(back->sprite(), LevelBackgroundSprite(first)) << level;
  }
  lm().SetCurrentLevel(100000);
  world->te.Frames(1);
  EXPECT_TRUE(world->te.log.Contains("Error! index is not available in the pictures!"));
  EXPECT_EQ(back->sprite(), LevelBackgroundSprite(21));
}

TEST_F(LevelScreen, MapHasOneMarkerPerLevelFileAndOpensLevelsOneByOne) {
  // Counts 1.txt, 2.txt and on up to the first gap, so a missing file hides the ones after it.
  int files = 0;
  while (std::filesystem::exists(std::string(KELVRA_SOURCE_DIR) + "/assets/Levels/" + std::to_string(files + 1) + ".txt")) ++files;
  EXPECT_EQ(CountLevels(false), files);
  auto* levels = kelvra::Engine::Find("**/LevelsMap/Levels");
  auto marker = [&](int n) { return levels->Find("Level" + std::to_string(n))->GetComponent<kelvra::Button>(); };
  ASSERT_NE(levels->Find("Level" + std::to_string(files)), nullptr);
  EXPECT_TRUE(marker(1)->interactable);
  EXPECT_FALSE(marker(2)->interactable);

  // A locked level does not open its start window.
  marker(2)->Click();
  world->te.Frames(2);
  EXPECT_FALSE(AnimationManager::IsOpen("MenuPlay"));

  // Stars on the server for levels 1..11: level 12 is the next one, and it is in view.
  for (int level = 1; level <= 11; ++level) (*SaveManager::stars)[std::to_string(level)] = 1 + level % 3;
  auto* map = kelvra::Engine::Find("**/LevelsMap");
  // The stars changed while the map was up; switching it off and on makes it take them into
  // account.
  map->SetActive(false);
  map->SetActive(true);
  world->te.Frames(1);
  EXPECT_TRUE(marker(12)->interactable);
  EXPECT_FALSE(marker(13)->interactable);
  const float y = marker(12)->node().WorldPosition().y;
  EXPECT_GT(y, 150);
  EXPECT_LT(y, 1280);
  EXPECT_EQ(TextOf("**/Levels/Level2/Stars")->text(), "\xE2\x98\x85\xE2\x98\x85\xE2\x98\x85");
}

TEST_F(LevelScreen, MapHasAnAreaPerTwentyLevelsAndItsBannerShowsAsTheAreaComesIntoView) {
  const int files = CountLevels(false), areas = (files + kLevelsPerArea - 1) / kLevelsPerArea;
  ASSERT_GE(areas, 3);
  auto* levels = kelvra::Engine::Find("**/LevelsMap/Levels");
  auto& view = *kelvra::Engine::Find("**/LevelsMap")->GetComponent<LevelMapView>();
  auto* banner = kelvra::Engine::Find("**/LevelsMap/AreaBanner");
  auto text = [](const char* child) { return TextOf(std::string("**/LevelsMap/AreaBanner/") + child)->text(); };

  // The map opened on level 1: the third area's picture is not made yet (it is not near).
  EXPECT_FALSE(levels->Find("Area3")->GetComponent<kelvra::Image>()->enabled());
  // The first area's banner has slid in; it stays a while and goes.
  EXPECT_TRUE(banner->activeSelf());
  EXPECT_EQ(text("Name"), AreaName(0));
  EXPECT_EQ(text("Number"), "AREA 1");
  world->te.RunFor(LevelMapView::kBannerInSec + LevelMapView::kBannerHoldSec + LevelMapView::kBannerOutSec + 0.2);
  EXPECT_FALSE(banner->activeSelf());
  // Scrolling within the area shows nothing; into the third area its banner, back down the second's.
  view.OnScroll(LevelMapView::kMarkerSpacingPx * 5);
  world->te.Frames(2);
  EXPECT_FALSE(banner->activeSelf());
  view.ScrollToLevel(45);
  world->te.Frames(2);
  EXPECT_EQ(view.AreaInView(), 2);
  EXPECT_TRUE(banner->activeSelf());
  EXPECT_EQ(text("Name"), AreaName(2));
  EXPECT_EQ(text("Number"), "AREA 3");
  view.ScrollToLevel(40);
  world->te.Frames(2);
  EXPECT_EQ(text("Name"), AreaName(1));

  // One picture per area, behind all of its markers, made as the area comes near the screen; a
  // sign where each area after the first begins.
  view.ScrollToLevel(1);
  world->te.Frames(1);
  for (int a = 1; a <= areas; ++a) {
    SCOPED_TRACE(a);
    auto* picture = levels->Find("Area" + std::to_string(a));
    ASSERT_NE(picture, nullptr);
    auto* image = picture->GetComponent<kelvra::Image>();
    const kelvra::Rect r = picture->WorldRect();
    for (int level : {(a - 1) * kLevelsPerArea + 1, std::min(files, a * kLevelsPerArea)}) {
      const kelvra::Vec2 at = levels->Find("Level" + std::to_string(level))->WorldPosition();
      EXPECT_TRUE(at.y > r.y && at.y < r.y + r.h) << level;
    }
    view.ScrollToLevel((a - 1) * kLevelsPerArea + 5);
    world->te.Frames(1);
    EXPECT_TRUE(image->enabled());
    EXPECT_EQ(image->sprite(), AreaMapSprite(a - 1));
    EXPECT_EQ(levels->Find("AreaSign" + std::to_string(a)) != nullptr, a > 1);
  }
  EXPECT_EQ(levels->Find("Area" + std::to_string(areas + 1)), nullptr);
  EXPECT_NE(levels->Find("Path20_1")->GetComponent<kelvra::Image>()->sprite(),
            levels->Find("Path21_1")->GetComponent<kelvra::Image>()->sprite()) << "each area has its path colour";
}

TEST_F(LevelScreen, DevelopmentKeyGivesAStarToEveryLevelButTheLast) {
  const int last = CountLevels(false);
  kelvra::Input::PushKey(kelvra::Key::U);
  world->te.Frames(2);
  auto& prefs = kelvra::Preferences::Instance();
  // Written out in full to pin the stored key, with the level padded to three digits. The lines
  // below use GetLevelKey, which would still agree with itself after a change of format.
  EXPECT_EQ(prefs.GetInt("Campaign_Level.001.StarsCount"), 1);
  EXPECT_EQ(prefs.GetInt("Campaign_" + InitScript::GetLevelKey(last - 1)), 1);
  EXPECT_EQ(prefs.GetInt("Campaign_" + InitScript::GetLevelKey(last)), 0);
  EXPECT_TRUE(world->te.log.Contains("Stars count 1 of level 1 saved."));
}

}  // namespace
}  // namespace KelvraMatch::test
