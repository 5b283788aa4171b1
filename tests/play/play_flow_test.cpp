// The campaign scene played headless against a scripted server: the start window, lives, the
// complete and failed windows, coin spends, settings and the first-level tutorial.
#include <gtest/gtest.h>

#include "board/LevelData.h"

#include "board/Item.h"
#include "board/LevelManager.h"
#include "board/Square.h"
#include "board/TipsManager.h"
#include "engine/audio/MusicBase.h"
#include "engine/audio/SoundBase.h"
#include "engine/core/Input.h"
#include "engine/core/Scenes.h"
#include "engine/ui/Animation.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "play/AnimationManager.h"
#include "play/PreFailed.h"
#include "ui/BoostShop.h"
#include "play/StoreIntegration.h"
#include "online/GameConfigData.h"
#include "engine/ui/Image.h"
#include "play/InitScript.h"
#include "play/LevelMapEvents.h"
#include "play/GameSceneFixture.h"
#include "scenes/SceneRegistry.h"
#include "tutorial/Tutorial.h"
#include "tutorial/TutorialManager.h"
#include "ui/LevelMapView.h"
#include "ui/ResourcesUI.h"

namespace KelvraMatch::test {
namespace {

using PlayFlow = GameScene;

// The shops the windows open: on the map those of the campaign resources bar, during a level the
// level's own "LiveShop" and "GemsShop".
ResourcesUI& Bar() { return *ResourcesUI::GetInstance(GameType::Campaign); }
bool LivesShopShown() { return Bar().node().Get("LifeShop").activeSelf() || AnimationManager::IsOpen("LiveShop"); }
bool CoinShopShown() { return Bar().node().Get("CoinShop").activeSelf() || AnimationManager::IsOpen("GemsShop"); }

// Raises the map's selection event instead of tapping a level, then presses the window's own
// buttons. The state is checked next to the shop because opening the shop alone would not prove
// that the start was refused.
TEST_F(PlayFlow, WithoutLivesPlayAndAgainOpenTheLivesShopAndNoLevelStarts) {
  LifeManager::SetLife(GameType::Campaign, 0);
  LevelMapEvents::LevelSelected.Invoke(1);
  world->te.Frames(2);
  Window("MenuPlay").Play();
  world->te.Frames(2);
  EXPECT_TRUE(LivesShopShown());
  EXPECT_EQ(state(), GameState::Map);

  // The failed window's Again asks for a life as well.
  Bar().ToggleLifeShop(false);
  // The start window and the shop of the first half are closed here, so that the second half looks
  // at the failed window alone.
  Window("MenuPlay").CloseMenu();
  world->te.Frames(2);
  // GameOver is set directly. No level has to be played and lost to bring up the failed window.
  lm().SetGameStatus(GameState::GameOver);
  world->te.Frames(2);
  Window("MenuFailed").Again();
  world->te.Frames(2);
  // The shop was closed after the first half, so it can only be open again because Again opened
  // it.
  EXPECT_TRUE(LivesShopShown());
  EXPECT_EQ(state(), GameState::GameOver);
}

TEST_F(PlayFlow, AWinGivesBackOnlyALifeTheLevelTook) {
  // A level started without a life (as a development start does) must not create one by winning.
  LifeManager::SetLife(GameType::Campaign, 0);
  // Setting the state skips the life check of the start window, so a level runs although the pool
  // is at 0.
  lm().SetGameStatus(GameState::PrepareGame);
  ASSERT_TRUE(RunUntil([&] { return state() == GameState::Playing; }));
  lm().SetGameStatus(GameState::PreWinAnimations);
  world->te.Frames(3);
  // No life was taken at the start, so the win has none to return and the pool stays at 0.
  EXPECT_EQ(LifeManager::GetLife(GameType::Campaign), 0);

  // Counter-case with a normal start: 3 lives, the start takes one and leaves 2, and the win
  // brings the pool back to 3.
  LifeManager::SetLife(GameType::Campaign, 3);
  lm().SetGameStatus(GameState::Map);
  StartLevel(1);
  EXPECT_EQ(LifeManager::GetLife(GameType::Campaign), 2);
  lm().SetGameStatus(GameState::PreWinAnimations);
  // The life comes back already in PreWinAnimations. The test never goes on to Win.
  world->te.Frames(3);
  EXPECT_EQ(LifeManager::GetLife(GameType::Campaign), 3);
}

TEST_F(PlayFlow, CompleteWindowSavesTheStarsThenShowsThemAndCountsUpToTheExactScore) {
  StartLevel(1);
  lm().SetStars(2);
  lm().SetScore(1234);
  lm().SetGameStatus(GameState::Win);
  auto saved = [&] {
    for (const auto& r : world->server.Requests())
      if (r.path == kCampaign && r.Field("action") == "SaveCampaignLevel") return true;
    return false;
  };
  ASSERT_TRUE(world->te.RunUntilOnline(saved, 10));
  EXPECT_EQ(MapProgressManager().LoadLevelStarsCount(1), 2);
  ASSERT_TRUE(world->te.RunUntilOnline([&] { return TextAt("MenuComplete/Image/Score") == "1234"; }, 10));
  auto* complete = AnimationManager::FindWindow("MenuComplete");
  EXPECT_TRUE(complete->Find("Image/Star1/Star")->activeSelf());
  EXPECT_TRUE(complete->Find("Image/Star2/Star")->activeSelf());
  EXPECT_FALSE(complete->Find("Image/Star3/Star")->activeSelf());
}

// A level won with nobody signed in (started for development): nothing is sent, so no refusal
// covers the complete window, which shows its stars and score.
TEST_F(PlayFlow, AWinWithNobodySignedInShowsTheCompleteWindowWithoutASave) {
  SaveManager::userName.clear();
  StartLevel(1);
  lm().SetStars(2);
  lm().SetScore(1234);
  lm().SetGameStatus(GameState::Win);
  ASSERT_TRUE(world->te.RunUntilOnline([&] { return TextAt("MenuComplete/Image/Score") == "1234"; }, 10));
  EXPECT_TRUE(AnimationManager::FindWindow("MenuComplete")->Find("Image/Star2/Star")->activeSelf());
  EXPECT_FALSE(Shown("MessageBox"));
  for (const auto& r : world->server.Requests()) EXPECT_NE(r.Field("action"), "SaveCampaignLevel");
}

TEST_F(PlayFlow, NextClosesTheCompleteWindowAndTheMapShowsTheNextLevel) {
  // Also on the last level: nothing tries to load a level after it.
  const int last = CountLevels(false);
  for (int level : {1, last}) {
    SCOPED_TRACE(level);
    StartLevel(level);
    lm().SetStars(1);
    lm().SetScore(100);
    kelvra::Preferences::Instance().SetInt("Campaign_Score" + std::to_string(level), 100);
    lm().SetGameStatus(GameState::Win);
    world->te.RunUntilOnline([&] { return TextAt("MenuComplete/Image/Score") == "100"; });
    Window("MenuComplete").Next();
    world->te.Frames(3);
    EXPECT_EQ(state(), GameState::Map);
    EXPECT_FALSE(Shown("MenuComplete"));
    EXPECT_FALSE(Shown("MessageBox"));
    EXPECT_TRUE(kelvra::Engine::Find("**/LevelsMap")->activeSelf());
    if (level < last) {
      auto* next = kelvra::Engine::Find("**/Levels/Level" + std::to_string(level + 1));
      EXPECT_TRUE(next->GetComponent<kelvra::Button>()->interactable);
    }
  }
}

// Covers both sides of the Escape rule: the start window gives way to the key, the complete window
// ignores it.
TEST_F(PlayFlow, EscapeClosesTheStartWindowWithItsIconsButNotTheCompleteWindow) {
  LevelMapEvents::LevelSelected.Invoke(4);  // a level with goal icons
  world->te.Frames(2);
  ASSERT_TRUE(Shown("MenuPlay"));
  // The icon container is looked up while the window is open and kept, so its children can be
  // counted after the window has closed.
  auto* icons = AnimationManager::FindWindow("MenuPlay")->Find("Image/TargetIngr/TargetIngr");
  kelvra::Input::PushKey(kelvra::Key::Escape);
  world->te.Frames(3);
  EXPECT_FALSE(Shown("MenuPlay"));
  // The icons must be removed and not just hidden with the window, otherwise those of the next
  // level would be added to them.
  EXPECT_EQ(icons->ChildCount(), 0u);

  StartLevel(1);
  lm().SetGameStatus(GameState::Win);
  world->te.Frames(3);
  // The same key and the same number of frames as above, so the different outcome comes from the
  // window and not from the timing.
  kelvra::Input::PushKey(kelvra::Key::Escape);
  world->te.Frames(3);
  EXPECT_TRUE(Shown("MenuComplete"));
}

// Follows three outcomes in one scene: refused locally for lack of coins, refused by the server,
// and accepted. The request counts 1, 2 and 3 are totals for the whole test, so a spend added in
// between shifts those after it.
TEST_F(PlayFlow, CoinSpendsNeedTheCoinsFirstAndOpenTheCoinShopWhenRefused) {
  // The restart offer costs 12: with 11 the coin shop opens and nothing is sent.
  SaveManager::coin = 11;
  AnimationManager::Open("MenuPreGameOver");
  world->te.Frames(2);
  Window("MenuPreGameOver").Play();
  world->te.Frames(2);
  EXPECT_TRUE(CoinShopShown());
  // The price is compared with the coins on the client first, so a hopeless spend never reaches
  // the server.
  EXPECT_EQ(world->server.RequestCount(), 0u);
  Bar().ToggleCoinShop(false);

  // Exactly the price is enough: 12 coins against a cost of 12 goes through.
  SaveManager::coin = 12;
  // The reply has to be queued before the button is pressed, since the press sends the request.
  // Its last field fits the remaining balance, 12 - 12 = 0.
  world->server.Enqueue(kTransaction, ScriptedReply::Text("true|Transaction successful|0"));
  Window("MenuPreGameOver").Play();
  ASSERT_TRUE(world->WaitForRequests(1));
  world->te.Frames(2);
  // The spend is recorded as user, price and reason, separated by commas.
  EXPECT_EQ(LastSpend(), "ann,12,RestartGameOver");
  EXPECT_FALSE(Shown("MenuPreGameOver"));
  EXPECT_FALSE(CoinShopShown());

  // A refused spend opens the coin shop and changes nothing else.
  SaveManager::coin = 50;
  // With 50 coins the local check passes, so the refusal below can only come from the server's
  // answer.
  AnimationManager::Open("LiveShop");
  world->te.Frames(2);
  // One life leaves room in the pool, so a wrongly granted refill would show.
  LifeManager::SetLife(GameType::Campaign, 1);
  world->server.Enqueue(kTransaction, ScriptedReply::Text("false|Not enough coins"));
  Window("LiveShop").BuyLife(*AnimationManager::FindWindow("LiveShop")->Find("Image/Buy"));
  ASSERT_TRUE(world->WaitForRequests(2));
  world->te.Frames(2);
  EXPECT_TRUE(CoinShopShown());
  // A refused purchase must leave the pool at 1. Lives are granted on the server's yes and not on
  // the press.
  EXPECT_EQ(LifeManager::GetLife(GameType::Campaign), 1);

  // Bought: both pools are full.
  world->server.Enqueue(kTransaction, ScriptedReply::Text("true|Transaction successful|38"));
  Window("LiveShop").BuyLife(*AnimationManager::FindWindow("LiveShop")->Find("Image/Buy"));
  ASSERT_TRUE(world->WaitForRequests(3));
  world->te.Frames(2);
  // One purchase takes the campaign from 1 to 5 and leaves the tournament pool at 5 as well.
  EXPECT_EQ(LifeManager::GetLife(GameType::Campaign), 5);
  EXPECT_EQ(LifeManager::GetLife(GameType::Tournament), 5);
  EXPECT_FALSE(Shown("LiveShop"));
}

TEST_F(PlayFlow, PaidContinueAddsMovesOrSecondsAndPlayGoesOn) {
  const struct {
    int level;
    int limitBefore;
    int expected;
  } cases[] = {{1, 0, 5}, {9, 10, 40}};  // level 9 is a time level
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    StartLevel(c.level);
    lm().SetLimit(c.limitBefore);
    lm().SetGameStatus(GameState::GameOver);
    world->te.Frames(3);
    ASSERT_TRUE(Shown("MenuFailed"));
    EXPECT_EQ(TextAt("MenuFailed/Image/Buy/Price"), "12");
    const std::size_t before = world->server.RequestCount();
    world->server.Enqueue(kTransaction, ScriptedReply::Text("true|Transaction successful|20"));
    Window("MenuFailed").BuyFailed(*AnimationManager::FindWindow("MenuFailed")->Find("Image/Buy"));
    ASSERT_TRUE(world->WaitForRequests(before + 1));
    world->te.Frames(2);
    EXPECT_EQ(LastSpend(), "ann,12,RestartAfterFailed");
    EXPECT_EQ(state(), GameState::Playing);
    // A time level's clock takes its first second as soon as it runs again.
    EXPECT_GE(lm().limit(), c.expected - 1);
    EXPECT_LE(lm().limit(), c.expected);
    EXPECT_FALSE(Shown("MenuFailed"));
    EXPECT_FALSE(Window("MenuFailed").keepGaming);
    lm().SetGameStatus(GameState::Map);
    world->te.Frames(2);
  }
}

// Leaving takes two steps: the pause window turns the level into a loss, and only closing the
// failed window leads to the map.
TEST_F(PlayFlow, LeavingACampaignLevelCountsAsALossAndShowsTheFailedWindow) {
  StartLevel(1);
  AnimationManager::Open("MenuPause");
  // The pause does not take hold at once, so more frames are run here than after an ordinary state
  // change.
  world->te.Frames(20);
  ASSERT_EQ(state(), GameState::Pause);
  Window("MenuPause").BackToMap();
  world->te.Frames(3);
  EXPECT_EQ(state(), GameState::GameOver);
  // The time scale must be back at 1 after the pause. At 0, everything that runs on scaled time
  // would stand still.
  EXPECT_EQ(kelvra::Time::Scale(), 1.0f);
  EXPECT_FALSE(Shown("MenuPause"));
  EXPECT_TRUE(Shown("MenuFailed"));
  Window("MenuFailed").CloseMenu();
  world->te.Frames(2);
  EXPECT_EQ(state(), GameState::Map);
}

TEST_F(PlayFlow, SettingsSwitchesAreStoredAndApplied) {
  AnimationManager::Open("Settings");
  world->te.Frames(2);
  auto* settings = AnimationManager::FindWindow("Settings");
  // The buttons are clicked through their Button components, so the wiring from the switch to the
  // setting is tested too.
  settings->Find("Image/Sound")->GetComponent<kelvra::Button>()->Click();
  settings->Find("Image/Music")->GetComponent<kelvra::Button>()->Click();
  // The fallback of 1 is the opposite of the expected 0, so a setting that was never written fails
  // the check. The read after switching back uses 0 for the same reason.
  EXPECT_EQ(kelvra::Preferences::Instance().GetInt("Sound", 1), 0);
  EXPECT_EQ(kelvra::Preferences::Instance().GetInt("Music", 1), 0);
  EXPECT_EQ(kelvra::SoundBase::Instance().volume(), 0.0f);
  EXPECT_EQ(kelvra::MusicBase::Instance().volume(), 0.0f);
  EXPECT_TRUE(settings->Find("Image/Sound/SoundOff")->activeSelf());
  // A second click undoes the first, in the stored value as well as in the volume.
  settings->Find("Image/Sound")->GetComponent<kelvra::Button>()->Click();
  EXPECT_EQ(kelvra::Preferences::Instance().GetInt("Sound", 0), 1);
  EXPECT_EQ(kelvra::SoundBase::Instance().volume(), 1.0f);
}

class PlayFlowSoundOff : public GameScene {
 protected:
  // The preference must be chosen before the base SetUp runs, since that is where the scene starts
  // and applies it.
  void SetUp() override {
    soundPref = 0;
    GameScene::SetUp();
  }
};

TEST_F(PlayFlowSoundOff, StoredSoundSwitchIsAppliedWhenTheSceneStarts) {
  EXPECT_EQ(kelvra::SoundBase::Instance().volume(), 0.0f);
  EXPECT_FALSE(InitScript::sound);
  // Music stays at full volume, which shows that the two switches are applied separately.
  EXPECT_EQ(kelvra::MusicBase::Instance().volume(), 1.0f);
  // The sound object is shared by the whole process, so its volume is put back for the tests that
  // follow.
  kelvra::SoundBase::Instance().SetVolume(1);
}

// Level 2 runs first, so the missing overlay there cannot be explained by a tutorial that was
// already shown.
TEST_F(PlayFlow, FirstLevelTutorialShowsTheMoveUntilTheFirstPressAndOnlyOnLevelOne) {
  auto* overlay = kelvra::Engine::Find("**/TutorialOverlay");
  StartLevel(2);
  world->te.RunFor(4);
  EXPECT_FALSE(overlay->activeSelf());
  lm().SetGameStatus(GameState::Map);
  world->te.Frames(2);

  StartLevel(1);
  // The overlay appears some time after the level starts, hence a wait with a limit instead of a
  // fixed number of frames.
  ASSERT_TRUE(RunUntil([&] { return overlay->activeSelf(); }, 10));
  auto* manager = kelvra::Engine::Find("**/TutorialManager")->GetComponent<TutorialManager>();
  ASSERT_EQ(manager->items.size(), 3u);
  for (const auto& it : manager->items) {
    ASSERT_TRUE(it);
    // The pieces of the move are drawn at order 6, above their squares at 4. Once the tutorial
    // ends they must be back at 2.
    EXPECT_EQ(it->node().sortingOrder(), 6);
    EXPECT_EQ(it->square->node().sortingOrder(), 4);
  }
  // The hand starts each slide on a piece of the move.
  const auto positions = manager->GetItemsPositions();
  auto* hand = overlay->Find("Hand");
  bool metFirst = false, metSecond = false;
  // The hand keeps moving, so each frame is sampled and a flag stays set once the hand has come
  // within 0.5 of a position. Both pieces must be met at some time in the 200 steps.
  for (int i = 0; i < 200; ++i) {
    world->te.Step();
    metFirst |= (hand->WorldPosition() - positions[0]).Length() < 0.5f;
    metSecond |= (hand->WorldPosition() - positions[1]).Length() < 0.5f;
  }
  EXPECT_TRUE(metFirst && metSecond);

  // Raising the event stands in for the player's first press, which ends the tutorial.
  LevelManager::OnStartPlay.Invoke();
  EXPECT_FALSE(overlay->activeSelf());
  EXPECT_TRUE(manager->showed);
  for (const auto& it : manager->items) {
    // A piece may be gone by now, so the order is checked only on those that still exist.
    if (it) {
      EXPECT_EQ(it->node().sortingOrder(), 2);
    }
  }

  // A second visit of level 1 in the same scene: no tutorial.
  lm().SetGameStatus(GameState::Map);
  world->te.Frames(2);
  StartLevel(1);
  world->te.RunFor(4);
  EXPECT_FALSE(overlay->activeSelf());
}

// Untouched, the hand slides a few passes, then rests on the first piece of the move, so an idle
// first level draws nothing; any input sends it on again from there.
TEST_F(PlayFlow, TutorialHandRestsOnTheFirstPieceAfterAFewUntouchedPasses) {
  auto* overlay = kelvra::Engine::Find("**/TutorialOverlay");
  StartLevel(1);
  ASSERT_TRUE(RunUntil([&] { return overlay->activeSelf(); }, 10));
  auto* manager = kelvra::Engine::Find("**/TutorialManager")->GetComponent<TutorialManager>();
  auto* hand = overlay->Find("Hand");
  const auto positions = manager->GetItemsPositions();
  ASSERT_GE(positions.size(), 2u);
  bool moved = false;
  for (int i = 0; i < 60; ++i) {
    world->te.Step();
    moved |= (hand->WorldPosition() - positions[0]).Length() > 0.1f;
  }
  EXPECT_TRUE(moved) << "the hand slides at first";
  world->te.RunFor(20);
  EXPECT_LT((hand->WorldPosition() - positions[0]).Length(), 0.01f);
  const kelvra::Vec2 rest = hand->WorldPosition();
  world->te.RunFor(5);
  EXPECT_EQ(hand->WorldPosition(), rest) << "it stays put";

  kelvra::Input::PushKey(kelvra::Key::Other);
  moved = false;
  for (int i = 0; i < 60; ++i) {
    world->te.Step();
    moved |= (hand->WorldPosition() - rest).Length() > 0.1f;
  }
  EXPECT_TRUE(moved) << "input sends it on again";
  EXPECT_TRUE(overlay->activeSelf());
}

// Needs just an engine and the component, not the campaign scene. From page 0, five calls of Next
// give 1, 2, 2, 2, 2. The Back after them must give 1, which shows that the surplus calls were not
// counted.
TEST(TutorialPages, PagingStopsAtTheFirstAndLastPage) {
  kelvra::test::TestEngine te;
  Tutorial& t = te.Root().AddChild("Tutorial").AddComponent<Tutorial>();
  t.sprites = {"a", "b", "c"};
  t.Back();
  EXPECT_EQ(t.i, 0);
  for (int k = 0; k < 5; ++k) t.Next();
  EXPECT_EQ(t.i, 2);
  t.Back();
  EXPECT_EQ(t.i, 1);
}

}  // namespace
}  // namespace KelvraMatch::test

namespace KelvraMatch::test {
namespace {

// The counter tells a refused tap from a repeated one, which a look at the open window could not
// do.
TEST_F(PlayFlow, LevelPickedOnTheMapRaisesMenuPlayOnceAndNotWhileTheStartWindowIsOpen) {
  int raised = 0;
  auto sub = LevelManager::OnMenuPlay.Connect([&] { ++raised; });
  LevelMapEvents::LevelSelected.Invoke(2);
  world->te.Frames(2);
  EXPECT_EQ(raised, 1);
  EXPECT_TRUE(Shown("MenuPlay"));
  LevelMapEvents::LevelSelected.Invoke(3);
  world->te.Frames(2);
  EXPECT_EQ(raised, 1) << "the second tap is refused";
}

TEST_F(PlayFlow, PreFailedOfferShowsWhichGoalsWereMetItsPriceAndTheLimitTypesButton) {
  const std::string check = "\xE2\x9C\x93", cross = "\xE2\x9C\x97";
  const struct {
    int level;  // 1: a score level of moves, 4: a collect level, 9: a time level
    bool reachOneStar;
    bool scoreMet, targetMet;
  } cases[] = {{1, false, false, false}, {1, true, true, true}, {4, true, true, false}, {9, false, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    StartLevel(c.level);
    if (c.reachOneStar) lm().SetScore(lm().settings().star1);
    lm().SetGameStatus(GameState::PreFailed);
    world->te.Frames(3);
    ASSERT_TRUE(Shown("PreFailed"));
    EXPECT_EQ(TextAt("PreFailed/Image/Goals/Score").rfind(c.scoreMet ? check : cross, 0), 0u)
        << TextAt("PreFailed/Image/Goals/Score");
    EXPECT_EQ(TextAt("PreFailed/Image/Goals/Target").rfind(c.targetMet ? check : cross, 0), 0u)
        << TextAt("PreFailed/Image/Goals/Target");
    EXPECT_EQ(TextAt("PreFailed/Image/Buy/Price"), std::to_string(lm().settings().FailedCost));
    auto* window = AnimationManager::FindWindow("PreFailed");
    auto& offer = *window->GetComponent<PreFailed>();
    EXPECT_EQ(window->Find("Image/Buy")->GetComponent<kelvra::Image>()->sprite(),
              offer.buyButtons[lm().settings().limitType == LIMIT::TIME ? 1 : 0]);
    Window("PreFailed").CloseMenu();
    lm().SetGameStatus(GameState::Map);
    world->te.Frames(2);
  }
}

TEST_F(PlayFlow, CreditedCoinPackShowsTheRewardBanner) {
  // The configuration is static, so the old one is kept and put back at the end for later tests.
  auto saved = GameConfigData::config;
  GameConfigData::config = std::make_shared<GameConfigData>();
  GameConfigData::config->iapSettings = {{"coins_small", 100}, {"coins_big", 550}};
  // The waiting amount equals that of the coins_big pack, as if the purchase had been started
  // before the store reported it.
  InitScript::waitedPurchaseGems = 550;
  StoreIntegration::Instance().onPurchaseSucceed.Invoke("coins_big");
  world->te.Frames(3);
  EXPECT_TRUE(Shown("Reward"));
  EXPECT_EQ(TextAt("Reward/Image/Text"), "You got 550 coins!");
  // The waiting amount is used up by the banner, so a later event cannot announce the same coins
  // again.
  EXPECT_EQ(InitScript::waitedPurchaseGems, 0);
  GameConfigData::config = saved;
}

TEST_F(PlayFlow, WaysOutOfALevelSayMapInTheCampaignAndMenuInATournament) {
  const char* windows[] = {"MenuFailed", "MenuPause", "MenuGameOver"};
  // The captions are chosen when a window is first shown.
  auto shown = [&](const char* window) {
    // Each window is shown for a single frame, long enough to choose its caption, and hidden again
    // so that the windows do not overlap.
    kelvra::Node* w = kelvra::Engine::Find(std::string("**/") + window);
    w->SetActive(true);
    world->te.Frames(1);
    w->SetActive(false);
    return w->Find("Image/Close");
  };
  for (const char* window : windows) {
    SCOPED_TRACE(window);
    kelvra::Node* b = shown(window);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(b->Find("Text")->activeSelf());
    EXPECT_FALSE(b->Find("MenuText")->activeSelf());
  }
  // The game type must change before the scene loads. The new scene brings its own windows, which
  // then choose their captions afresh.
  InitScript::SetGameType(GameType::Tournament);
  kelvra::Scenes::Load("tournament");
  world->te.Frames(3);
  for (const char* window : windows) {
    SCOPED_TRACE(window);
    kelvra::Node* b = shown(window);
    ASSERT_NE(b, nullptr);
    EXPECT_FALSE(b->Find("Text")->activeSelf());
    EXPECT_TRUE(b->Find("MenuText")->activeSelf());
    EXPECT_EQ(b->Find("MenuText")->GetComponent<kelvra::Text>()->text(), "Menu");
  }
  // The game type outlives the scene, so it is set back to the campaign for the tests that follow.
  InitScript::SetGameType(GameType::Campaign);
}

}  // namespace
}  // namespace KelvraMatch::test

namespace KelvraMatch::test {
namespace {

// The in-level boost shop is one of the level's windows: it counts as open, pauses a timed level,
// buys through the window controller and gives play back when it closes.
TEST_F(PlayFlow, BoostShopPausesATimedLevelBuysThroughTheControllerAndGivesPlayBack) {
  const struct {
    int level;   // 9 is a time level
    bool paused;
  } cases[] = {{9, true}, {1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    StartLevel(c.level);
    BoostShop& shop = *BoostShop::TryInstance();
    shop.SetBoost(BoostType::Bomb);
    world->te.Frames(20);
    ASSERT_TRUE(Shown("BoostShop"));
    EXPECT_TRUE(AnimationManager::AnyWindowOpen());
    EXPECT_EQ(state(), c.paused ? GameState::Pause : GameState::Playing);
    EXPECT_EQ(kelvra::Time::Scale(), c.paused ? 0.0f : 1.0f);

    const int bombs = SaveManager::GetSkillCount(BoostType::Bomb);
    const std::size_t before = world->server.RequestCount();
    world->server.Enqueue(kTransaction, ScriptedReply::Text("true|Transaction successful|0"));
    shop.BuyBoost(*AnimationManager::FindWindow("BoostShop")->Find("Image/BuyBoost1"));
    ASSERT_TRUE(world->WaitForRequests(before + 1));
    world->te.Frames(3);
    EXPECT_EQ(LastSpend(), "ann,50,BuyBoost_Bomb");
    EXPECT_EQ(SaveManager::GetSkillCount(BoostType::Bomb), bombs + 3);
    EXPECT_FALSE(Shown("BoostShop")) << "a bought pack closes the shop";
    EXPECT_EQ(state(), GameState::Playing);
    EXPECT_EQ(kelvra::Time::Scale(), 1.0f);

    // Escape closes it too, and play goes on.
    SaveManager::coin = 50;
    shop.SetBoost(BoostType::Shovel);
    world->te.Frames(20);
    kelvra::Input::PushKey(kelvra::Key::Escape);
    world->te.Frames(3);
    EXPECT_FALSE(Shown("BoostShop"));
    EXPECT_EQ(state(), GameState::Playing);
    lm().SetGameStatus(GameState::Map);
    world->te.Frames(2);
  }
}

}  // namespace
}  // namespace KelvraMatch::test

namespace KelvraMatch::test {
namespace {

void Press(const std::string& path) {
  kelvra::Node* n = kelvra::Engine::Find(path);
  ASSERT_NE(n, nullptr) << path;
  n->GetComponent<kelvra::Button>()->Click();
}

void PushBack(kelvra::test::TestEngine& te) {
  kelvra::Input::PushKey(kelvra::Key::Escape);
  te.Frames(3);
}

// Pause, then Map: the level asks first and says what leaving costs; the failed window that
// follows says the level was left and sells no continue; its way out leads straight to the map.
TEST_F(PlayFlow, LeavingALevelAsksFirstAndItsFailedWindowSellsNoContinue) {
  StartLevel(1);
  AnimationManager::Open("MenuPause");
  world->te.Frames(20);
  Press("**/MenuPause/Image/Close");
  world->te.Frames(3);
  ASSERT_TRUE(Shown("MenuLeave"));
  EXPECT_EQ(TextAt("MenuLeave/Image/Text"), "You will lose a life.");
  EXPECT_EQ(state(), GameState::Pause);
  Press("**/MenuLeave/Image/Stay");
  world->te.Frames(3);
  EXPECT_FALSE(Shown("MenuLeave"));
  EXPECT_TRUE(Shown("MenuPause"));
  world->te.Frames(3);
  EXPECT_NE(state(), GameState::Playing) << "the pause window still holds the level";

  Press("**/MenuPause/Image/Close");
  world->te.Frames(3);
  Press("**/MenuLeave/Image/Leave");
  world->te.Frames(3);
  EXPECT_EQ(state(), GameState::GameOver);
  ASSERT_TRUE(Shown("MenuFailed"));
  auto* failed = AnimationManager::FindWindow("MenuFailed");
  EXPECT_EQ(TextAt("MenuFailed/Image/bannerFailed"), "You left the level.");
  EXPECT_FALSE(failed->Find("Image/Buy")->activeSelf());
  EXPECT_FALSE(failed->Find("Image/LabelKeepPlay")->activeSelf());
  EXPECT_TRUE(failed->Find("Image/LeftText")->activeSelf());
  Press("**/MenuFailed/Image/Close");
  world->te.Frames(3);
  EXPECT_EQ(state(), GameState::Map);
  EXPECT_FALSE(Shown("MenuPreGameOver"));

  // A level lost on its limit still offers the continue.
  StartLevel(1);
  lm().SetLimit(0);
  lm().SetGameStatus(GameState::GameOver);
  world->te.Frames(3);
  EXPECT_EQ(TextAt("MenuFailed/Image/bannerFailed"), "Out of moves.");
  EXPECT_TRUE(failed->Find("Image/Buy")->activeSelf());
  EXPECT_FALSE(failed->Find("Image/LeftText")->activeSelf());
}

// A lost level: the failed banner is held until the player gives up; then it runs on, the restart
// offer follows (12 coins restart the level without a life), and declining it ends on the
// game-over screen, whose way out loads the campaign map afresh.
TEST_F(PlayFlow, GivingUpRunsTheBannerOnToTheRestartOfferAndTheGameOverScreen) {
  auto lose = [&] {
    lm().SetLimit(0);
    lm().SetGameStatus(GameState::GameOver);
    world->te.RunFor(1.5);
  };
  auto* banner = AnimationManager::FindWindow("MenuFailed")->Find("Image/bannerFailed")->GetComponent<kelvra::Animation>();
  StartLevel(1);
  lose();
  ASSERT_TRUE(Shown("MenuFailed"));
  EXPECT_TRUE(banner->IsPlaying("bannerFailed"));
  EXPECT_EQ(banner->speed, 0.0f) << "held until the player gives up";
  Press("**/MenuFailed/Image/Close");
  EXPECT_EQ(banner->speed, 1.0f);
  world->te.RunFor(1.5);
  EXPECT_FALSE(Shown("MenuFailed"));
  ASSERT_TRUE(Shown("MenuPreGameOver"));
  EXPECT_EQ(state(), GameState::GameOver);

  const int lives = LifeManager::GetLife(GameType::Campaign);
  world->server.Enqueue(kTransaction, ScriptedReply::Text("true|Transaction successful|38"));
  const std::size_t before = world->server.RequestCount();
  Window("MenuPreGameOver").Play();
  ASSERT_TRUE(world->WaitForRequests(before + 1));
  // The restart opens an attempt of its own at the server.
  ASSERT_TRUE(world->te.RunUntilOnline([&] { return state() == GameState::Playing; }));
  EXPECT_EQ(LastSpend(), "ann,12,RestartGameOver");
  EXPECT_EQ(LifeManager::GetLife(GameType::Campaign), lives) << "the coins stand for the life";
  EXPECT_FALSE(Shown("MenuPreGameOver"));

  lose();
  Press("**/MenuFailed/Image/Close");
  world->te.RunFor(1.5);
  Press("**/MenuPreGameOver/Image/NoThanks");
  world->te.Frames(3);
  ASSERT_TRUE(Shown("MenuGameOver"));
  EXPECT_EQ(TextAt("MenuGameOver/Image/Text"), "Lives left: " + std::to_string(lives));
  // Its refill is the level's own lives shop, over it.
  Press("**/MenuGameOver/Image/Lives");
  world->te.Frames(2);
  ASSERT_TRUE(Shown("LiveShop"));
  Window("LiveShop").CloseMenu();
  world->te.Frames(2);
  EXPECT_TRUE(Shown("MenuGameOver"));
  Press("**/MenuGameOver/Image/Close");
  EXPECT_TRUE(kelvra::Engine::Find("**/Canvas/Loading")->activeSelf());
  world->te.Frames(3);
  ASSERT_NE(LevelManager::TryInstance(), nullptr);
  EXPECT_EQ(state(), GameState::Map);
  EXPECT_FALSE(Shown("MenuGameOver"));
}

// During a level the level's own shops open (the lives refill costs 12 there); on the map the
// resources bar's.
TEST_F(PlayFlow, DuringALevelTheLevelsOwnShopsOpen) {
  SaveManager::coin = 5;
  EXPECT_FALSE(AnimationManager::HasCoins(12));
  world->te.Frames(2);
  EXPECT_TRUE(Bar().node().Get("CoinShop").activeSelf());
  EXPECT_FALSE(Shown("GemsShop"));
  Bar().ToggleCoinShop(false);

  StartLevel(1);
  EXPECT_FALSE(AnimationManager::HasCoins(12));
  world->te.Frames(2);
  EXPECT_TRUE(Shown("GemsShop"));
  EXPECT_FALSE(Bar().node().Get("CoinShop").activeSelf());
  Window("GemsShop").CloseMenu();

  LifeManager::SetLife(GameType::Campaign, 0);
  lm().SetGameStatus(GameState::GameOver);
  world->te.Frames(3);
  Window("MenuFailed").Again();
  world->te.Frames(2);
  EXPECT_TRUE(Shown("LiveShop"));
  EXPECT_EQ(TextAt("LiveShop/Image/Buy/Price"), "12");
  EXPECT_FALSE(Bar().node().Get("LifeShop").activeSelf());
}

// Leaving level 1 while its tutorial shows takes the overlay, the hand and the caption with it.
TEST_F(PlayFlow, TheFirstLevelsTutorialGoesWithTheLevel) {
  auto* overlay = kelvra::Engine::Find("**/TutorialOverlay");
  StartLevel(1);
  ASSERT_TRUE(RunUntil([&] { return overlay->activeSelf(); }, 10));
  AnimationManager::Open("MenuPause");
  world->te.Frames(20);
  Press("**/MenuPause/Image/Close");
  world->te.Frames(2);
  Press("**/MenuLeave/Image/Leave");
  world->te.Frames(3);
  Press("**/MenuFailed/Image/Close");
  world->te.Frames(3);
  ASSERT_EQ(state(), GameState::Map);
  EXPECT_FALSE(overlay->activeSelf());
  // Nothing of it is left moving: once the map has settled, only the lives countdown draws, once
  // a second.
  int drawn = 0;
  world->te.engine.render = [&drawn] { ++drawn; };
  world->te.RunFor(30);
  drawn = 0;
  world->te.RunFor(5);
  world->te.engine.render = nullptr;
  EXPECT_LE(drawn, 5);
}

// The coin balance shows in the level (and follows the balance); none on the map, where the
// resources bar has it.
TEST_F(PlayFlow, TheCoinBalanceShowsInTheLevel) {
  auto* coins = kelvra::Engine::Find("**/TopPanel/Coins");
  ASSERT_NE(coins, nullptr);
  world->te.Frames(2);
  EXPECT_FALSE(coins->activeSelf());
  StartLevel(1);
  EXPECT_TRUE(coins->ActiveInHierarchy());
  EXPECT_EQ(coins->Find("Gems")->GetComponent<kelvra::Text>()->text(), "50");
  SaveManager::coin = 38;
  world->te.Frames(2);
  EXPECT_EQ(coins->Find("Gems")->GetComponent<kelvra::Text>()->text(), "38");
  coins->GetComponent<kelvra::Button>()->Click();
  world->te.Frames(2);
  EXPECT_TRUE(Shown("GemsShop"));

  // The first level's caption shares the strip under the panel: the balance gives way to it (the
  // two overlapped) and comes back with the first move.
  AnimationManager::Close("GemsShop");
  auto* overlay = kelvra::Engine::Find("**/TutorialOverlay");
  ASSERT_TRUE(RunUntil([&] { return overlay->activeSelf(); }, 10));
  world->te.Frames(2);
  EXPECT_FALSE(coins->ActiveInHierarchy());
  LevelManager::OnStartPlay.Invoke();
  world->te.Frames(2);
  EXPECT_TRUE(coins->ActiveInHierarchy());
}

// The boost row's "?" opens what each boost does.
TEST_F(PlayFlow, TheBoostRowExplainsTheBoosts) {
  StartLevel(1);
  Press("**/Boosts/Row/Info");
  world->te.Frames(2);
  ASSERT_TRUE(Shown("BoostInfo"));
  auto* list = AnimationManager::FindWindow("BoostInfo")->Find("Image/List");
  EXPECT_EQ(list->ChildCount(), 7u);
  EXPECT_EQ(list->Find("Bomb/Name")->GetComponent<kelvra::Text>()->text(), "Bomb");
  EXPECT_FALSE(list->Find("Bomb/Text")->GetComponent<kelvra::Text>()->text().empty());
}

// The back key closes the window on top first, then steps back one screen.
TEST_F(PlayFlow, TheBackKeyClosesTheTopWindowFirstThenStepsBack) {
  // On the map: Settings closes and the map stays.
  AnimationManager::Open("Settings");
  world->te.Frames(2);
  PushBack(world->te);
  EXPECT_FALSE(Shown("Settings"));
  EXPECT_EQ(kelvra::Scenes::Active(), "game");
  EXPECT_EQ(state(), GameState::Map);

  StartLevel(1);
  PushBack(world->te);  // play: the pause window
  ASSERT_TRUE(Shown("MenuPause"));
  world->te.Frames(20);
  ASSERT_EQ(state(), GameState::Pause);
  Press("**/MenuPause/Image/Close");
  world->te.Frames(2);
  PushBack(world->te);  // the leave question closes, the pause window stays
  EXPECT_FALSE(Shown("MenuLeave"));
  EXPECT_TRUE(Shown("MenuPause"));
  PushBack(world->te);  // the pause window closes: play goes on
  EXPECT_FALSE(Shown("MenuPause"));
  ASSERT_TRUE(RunUntil([&] { return state() == GameState::Playing; }, 5));

  // The help pages opened from the pause window close and play goes on.
  AnimationManager::Open("MenuPause");
  world->te.Frames(20);
  Window("MenuPause").Info();
  world->te.Frames(2);
  ASSERT_TRUE(Shown("Tutorial"));
  PushBack(world->te);
  EXPECT_FALSE(Shown("Tutorial"));
  ASSERT_TRUE(RunUntil([&] { return state() == GameState::Playing; }, 5));

  // The complete window keeps the key.
  lm().SetGameStatus(GameState::Win);
  world->te.Frames(3);
  PushBack(world->te);
  EXPECT_TRUE(Shown("MenuComplete"));
  Window("MenuComplete").Next();
  world->te.Frames(3);

  // With nothing open on the map: the main menu.
  ASSERT_EQ(state(), GameState::Map);
  PushBack(world->te);
  EXPECT_EQ(kelvra::Scenes::Active(), "login");
}

}  // namespace
}  // namespace KelvraMatch::test
