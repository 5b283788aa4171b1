// The waiting screen, the connection-problem window and the tween effect, built as every scene
// builds them and driven through the pointer like a player.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Input.h"
#include "engine/core/Scenes.h"
#include "engine/core/Time.h"
#include "engine/ui/Button.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "support/TestEngine.h"
#include "online/ConnectionErrorGUI.h"
#include "online/ServiceWindows.h"
#include "ui/SharedOverlays.h"
#include "ui/UI_TweenEffect.h"
#include "online/WaitingScreenUI.h"

namespace KelvraMatch {
namespace {

using kelvra::Input;
using kelvra::Node;
using kelvra::Vec2;
using kelvra::test::TestEngine;

// Drives the shared overlays and the tween effect through their public calls and through pointer
// events. Overlays builds the waiting screen and the connection window under one scene node, and
// its Tap presses whatever lies at a node's centre. The windows are reached through static calls
// that act on the instance of the current scene, so some tests build no overlays, or load a second
// scene, to check what those calls do then. TweenFixture sets up a single effect and counts how
// often it finishes; time is advanced by hand.
struct Overlays {
  TestEngine t;
  Node* scene = nullptr;
  Overlays() {
    scene = &t.Root().AddChild("LoginScene");
    BuildSharedOverlays(*scene);
    t.Step();
  }
  // The centre is read at the moment of the tap, so tests let a window finish swelling first.
  // Press and release are pushed together, and the two frames after them give the event system
  // time to deliver the click.
  void Tap(const std::string& path) {
    Node& n = scene->Get(path);
    const Vec2 p = n.WorldRect().Center();
    Input::PushPointerDown(p);
    Input::PushPointerUp(p);
    t.Frames(2);
  }
};

TEST(WaitingScreenTest, OneHideRemovesTheOverlayAfterAnyNumberOfShows) {
  Overlays o;
  WaitingScreenUI* w = WaitingScreenUI::TryInstance();
  ASSERT_NE(w, nullptr);
  Node& overlay = *w->node().Child(0);
  EXPECT_FALSE(overlay.activeSelf());
  w->Show(true);
  w->Show(true);
  EXPECT_TRUE(overlay.activeSelf());
  EXPECT_TRUE(kelvra::EventSystem::OverUi({360, 640})) << "the overlay takes every touch";
  w->Show(false);
  EXPECT_FALSE(overlay.activeSelf());
  std::vector<std::string> shows;
  for (auto& line : o.t.log.Lines())
    if (line.rfind("Show: ", 0) == 0) shows.push_back(line);
  EXPECT_EQ(shows, (std::vector<std::string>{"Show: True", "Show: True", "Show: False"}));
}

TEST(ConnectionErrorTest, EmptyMessageWithoutExitActionShowsTheDefaultAndExitOnlyCloses) {
  Overlays o;
  int retries = 0;
  // No exit action is passed, so Exit has nothing to run and must not fall back to the retry.
  ConnectionErrorGUI::Show("", [&] { ++retries; });
  ASSERT_TRUE(ConnectionErrorGUI::IsOpen());
  EXPECT_EQ(o.scene->Get("ConnectionErrorGUI/ConnectionError/Text").GetComponent<kelvra::Text>()->text(),
            "Connection problem!");
  o.t.RunFor(0.5);  // let the window swell into place
  o.Tap("ConnectionErrorGUI/ConnectionError/Exit");
  EXPECT_FALSE(ConnectionErrorGUI::IsOpen());
  EXPECT_EQ(retries, 0);
}

// Exit on what the game cannot go on without (the start-up's reads) is no dead end: the offline
// notice says what happened, the failures are retried by themselves after 2, 4 ... seconds
// without the window while they keep failing, at once when the network is back, and a reply
// takes the notice away. A failure with no such need is still abandoned by Exit.
TEST(ConnectionErrorTest, ExitOnWhatTheGameNeedsRetriesByItselfBehindTheOfflineNotice) {
  Overlays o;
  Node& notice = o.scene->Get("ConnectionErrorGUI/Offline");
  int config = 0, other = 0;
  bool online = false;
  std::function<void()> loadConfig = [&] {
    ++config;
    if (online) online::ConnectionWorks();
    else online::ShowConnectionProblem("Connection problem!", loadConfig, nullptr, true);
  };
  online::ShowConnectionProblem("Connection problem!", loadConfig, nullptr, true);
  online::ShowConnectionProblem("Connection Error", [&] { ++other; });  // joins the same window
  o.t.RunFor(0.5);
  o.Tap("ConnectionErrorGUI/ConnectionError/Exit");
  EXPECT_FALSE(ConnectionErrorGUI::IsOpen());
  EXPECT_TRUE(notice.activeSelf());
  EXPECT_EQ(config, 0);

  o.t.RunFor(2.1);
  EXPECT_EQ(config, 1) << "first retry after 2 s";
  EXPECT_FALSE(ConnectionErrorGUI::IsOpen()) << "a retry that fails again opens no window";
  EXPECT_TRUE(notice.activeSelf());
  o.t.RunFor(3.5);
  EXPECT_EQ(config, 1) << "the next wait is longer";
  o.t.RunFor(0.6);
  EXPECT_EQ(config, 2);

  online = true;
  ConnectionErrorGUI::NetworkBack();  // the browser's online event
  EXPECT_EQ(config, 3);
  o.t.Step();
  EXPECT_FALSE(notice.activeSelf()) << "a reply takes the notice away";
  o.t.RunFor(70);
  EXPECT_EQ(config, 3);
  EXPECT_EQ(other, 0) << "what the game can do without stays abandoned";
}

TEST(ConnectionErrorTest, ButtonsRunTheLatestActionsBeforeClosing) {
  Overlays o;
  std::vector<std::string> calls;
  auto record = [&](std::string what) {
    // Each action notes whether the window was still open when it ran, which is how the test sees
    // that actions come before closing. The label is copied into the action, but calls is held by
    // reference and must outlive the window's use of it.
    return [&calls, what] { calls.push_back(what + (ConnectionErrorGUI::IsOpen() ? " (open)" : " (closed)")); };
  };
  ConnectionErrorGUI::Show("Connection Error", record("first retry"), record("first exit"));
  ConnectionErrorGUI::Show("Connection problem!", record("retry"), record("exit"));  // a second failure rebinds
  EXPECT_EQ(ConnectionErrorGUI::Message(), "Connection problem!");
  o.t.RunFor(0.5);
  o.Tap("ConnectionErrorGUI/ConnectionError/Retry");
  EXPECT_FALSE(ConnectionErrorGUI::IsOpen());
  ConnectionErrorGUI::Show("x", record("retry 2"), record("exit 2"));
  o.t.RunFor(0.5);
  o.Tap("ConnectionErrorGUI/ConnectionError/Exit");
  EXPECT_FALSE(ConnectionErrorGUI::IsOpen());
  // Neither "first" action appears: the second Show replaced both, and pressing one button does
  // not run the other's action.
  EXPECT_EQ(calls, (std::vector<std::string>{"retry (open)", "exit 2 (open)"}));
}

TEST(ConnectionErrorTest, ARetryThatFailsAtOnceReopensTheWindow) {
  Overlays o;
  int attempts = 0;
  // The type is spelled out because the lambda passes itself on by name, which a variable declared
  // with auto could not do in its own initialiser.
  std::function<void()> retry = [&] {
    ++attempts;
    // This Show runs inside the Retry click, while the window is still open. The close that
    // belongs to the click must not undo it, or the player would be left without a window.
    // Attempts 1 and 2 reopen it; attempt 3 does not, so the window closes.
    if (attempts < 3) ConnectionErrorGUI::Show("Connection problem!", retry);  // fails again
  };
  ConnectionErrorGUI::Show("Connection problem!", retry);
  for (int i = 1; i <= 2; ++i) {
    SCOPED_TRACE("attempt " + std::to_string(i));
    o.t.RunFor(0.5);
    o.Tap("ConnectionErrorGUI/ConnectionError/Retry");
    EXPECT_EQ(attempts, i);
    EXPECT_TRUE(ConnectionErrorGUI::IsOpen());
    EXPECT_TRUE(o.scene->Get("ConnectionErrorGUI/Dim").activeSelf());
  }
  o.t.RunFor(0.5);
  o.Tap("ConnectionErrorGUI/ConnectionError/Retry");
  EXPECT_EQ(attempts, 3);
  EXPECT_FALSE(ConnectionErrorGUI::IsOpen());
  EXPECT_FALSE(o.scene->Get("ConnectionErrorGUI/Dim").activeSelf());
}

TEST(ConnectionErrorTest, WithoutAWindowCallsAreLoggedAndIgnored) {
  TestEngine t;
  int retries = 0;
  ConnectionErrorGUI::Show("Connection Error", [&] { ++retries; });
  ConnectionErrorGUI::Close();
  WaitingScreenUI::ShowIfPresent(true);
  EXPECT_FALSE(ConnectionErrorGUI::IsOpen());
  EXPECT_EQ(ConnectionErrorGUI::TryInstance(), nullptr);
  EXPECT_EQ(WaitingScreenUI::TryInstance(), nullptr);
  EXPECT_TRUE(t.log.Contains("ConnectionErrorGUI.Show ignored"));
  EXPECT_TRUE(t.log.Contains("WaitingScreenUI.Show(True) ignored"));
  EXPECT_EQ(retries, 0);
}

TEST(ConnectionErrorTest, ASceneChangeRegistersTheNewScenesWindows) {
  TestEngine t;
  for (const char* name : {"login", "game"})
    kelvra::Scenes::Register(name, [](Node& root) { BuildSharedOverlays(root.AddChild("Scene")); });
  kelvra::Scenes::Load("login");
  t.Step();
  ConnectionErrorGUI* first = ConnectionErrorGUI::TryInstance();
  ASSERT_NE(first, nullptr);
  ConnectionErrorGUI::Show("", [] {});
  kelvra::Scenes::Load("game");
  t.Step();
  ASSERT_NE(ConnectionErrorGUI::TryInstance(), nullptr);
  EXPECT_NE(ConnectionErrorGUI::parent(), nullptr);
  EXPECT_FALSE(ConnectionErrorGUI::IsOpen()) << "the new scene's window starts closed";
  ConnectionErrorGUI::Show("again", [] {});
  EXPECT_TRUE(ConnectionErrorGUI::IsOpen());
  EXPECT_EQ(ConnectionErrorGUI::Message(), "again");
  ASSERT_NE(WaitingScreenUI::TryInstance(), nullptr);
  WaitingScreenUI::TryInstance()->Show(true);
  EXPECT_TRUE(WaitingScreenUI::TryInstance()->IsShown());
}

// A node with a tween effect configured before it is created.
struct TweenFixture {
  TestEngine t;
  Node* node = nullptr;
  UI_TweenEffect* fx = nullptr;
  int finished = 0;
  template <typename Setup>
  explicit TweenFixture(Setup setup, float restingScale = 1.0f) {
    // The scope lasts until the end of the constructor, so the resting scale, the setup and the
    // finish counter are in place before the effect comes to life. Without it an autoplay effect
    // could start with its default settings.
    kelvra::ActivationScope scope;
    node = &t.Root().AddChild("Popup");
    node->SetLocalScale(restingScale);
    fx = &node->AddComponent<UI_TweenEffect>();
    setup(*fx, *node);
    fx->onFinished.ConnectForever([this] { ++finished; });
  }
};

TEST(TweenEffectTest, GrowsFromSixtyPercentOnRealTimeThenHidesAfterAutoplay) {
  TweenFixture f([](UI_TweenEffect& fx, Node&) { fx.autoPlay = true; }, 2.0f);
  EXPECT_FLOAT_EQ(f.fx->defaultScale, 2.0f);
  EXPECT_FLOAT_EQ(f.node->localScale().x, 0.6f * 2.0f);
  kelvra::Time::SetScale(0);  // a paused game still animates its windows
  f.t.RunFor(1.0, 0.05);
  // The scale runs from 0.6 to 1.0 of the resting scale, so half-way is 0.8, here 1.6 for a
  // resting scale of 2. One second being half the time, a play lasts two, and the further 1.1
  // seconds below carry it past its end.
  EXPECT_NEAR(f.node->localScale().x, 0.8f * 2.0f, 1e-3f) << "in-out quintic is half-way at half time";
  EXPECT_TRUE(f.node->activeSelf());
  f.t.RunFor(1.1, 0.05);
  EXPECT_EQ(f.finished, 1);
  EXPECT_FALSE(f.node->activeSelf()) << "hidden after the automatic play";
  EXPECT_EQ(f.node->localScale(), (Vec2{2, 2})) << "hiding resets the scale";
}

TEST(TweenEffectTest, TargetScaleOneDoesNothing) {
  // A target equal to the resting scale leaves nothing to animate, so StartTween does not begin
  // and the finish signal is not sent.
  TweenFixture f([](UI_TweenEffect& fx, Node&) { fx.targetAnimScale = 1.0f; });
  f.fx->StartTween();
  EXPECT_FALSE(f.fx->IsTweening());
  f.t.RunFor(3);
  EXPECT_EQ(f.node->localScale(), (Vec2{1, 1}));
  EXPECT_EQ(f.finished, 0);
}

TEST(TweenEffectTest, LoopingAutoplayNeverFinishesNorHides) {
  TweenFixture f([](UI_TweenEffect& fx, Node&) {
    fx.autoPlay = true;
    fx.loop = true;
    fx.m_Duration = 0.5f;
  });
  // Ten seconds are twenty plays of half a second, yet the finish signal is not sent once.
  f.t.RunFor(10, 0.05);
  EXPECT_EQ(f.finished, 0);
  EXPECT_TRUE(f.node->activeSelf());
  EXPECT_TRUE(f.fx->IsTweening());
}

TEST(TweenEffectTest, ButtonOrToggleOnTheNodeStartsIt) {
  {
    TweenFixture f([](UI_TweenEffect& fx, Node& n) {
      n.SetSize({200, 100});
      n.SetLocalPosition({360, 640});
      // The image gives the node an area the pointer can hit; the button on the same node then
      // gets the click.
      n.AddComponent<kelvra::Image>().raycastTarget = true;
      n.AddComponent<kelvra::Button>();
      fx.m_Duration = 0.5f;
    });
    f.t.Step();
    Input::PushPointerDown({360, 640});
    Input::PushPointerUp({360, 640});
    f.t.Frames(2);
    EXPECT_TRUE(f.fx->IsTweening());
    f.t.RunFor(0.6);
    EXPECT_EQ(f.finished, 1);
    EXPECT_TRUE(f.node->activeSelf()) << "only automatic plays hide";
  }
  {
    TweenFixture f([](UI_TweenEffect& fx, Node& n) {
      n.AddComponent<kelvra::Toggle>();
      fx.m_Duration = 0.5f;
    });
    auto* toggle = f.node->GetComponent<kelvra::Toggle>();
    toggle->SetIsOn(true);
    EXPECT_TRUE(f.fx->IsTweening());
    f.fx->StopTween();
    // Stopping in the middle puts the resting scale back instead of leaving the node at a partial
    // size.
    EXPECT_EQ(f.node->localScale(), (Vec2{1, 1}));
    toggle->SetIsOn(false);  // StartTween(false) does nothing
    EXPECT_FALSE(f.fx->IsTweening());
  }
}

}  // namespace
}  // namespace KelvraMatch
