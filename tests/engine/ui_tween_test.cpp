// Easing curves, tweens on game and real time, keyframe animations and particle bursts.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/Time.h"
#include "engine/ui/Animation.h"
#include "engine/ui/Easing.h"
#include "engine/ui/ParticleBurst.h"
#include "engine/ui/Tween.h"
#include "support/TestEngine.h"

namespace kelvra {
namespace {

using test::TestEngine;

// Checks the easing curves as pure functions, then runs tweens, clips and particle bursts in a
// TestEngine by advancing time in small steps. Host lends a TweenRunner to a node, and callbacks
// copy each value into locals that the assertions read. Most waits run slightly past the nominal
// duration, so that rounding in the summed steps cannot leave an animation one frame short.
TEST(EasingTest, EveryCurveStartsAtZeroAndEndsAtOne) {
  // InOutBounce is the upper bound, so a curve placed after it in the enum would not be covered.
  for (int i = 0; i <= static_cast<int>(Ease::InOutBounce); ++i) {
    const Ease e = static_cast<Ease>(i);
    SCOPED_TRACE(std::string(EaseName(e)));
    EXPECT_FLOAT_EQ(Evaluate(e, 0), 0);
    EXPECT_FLOAT_EQ(Evaluate(e, 1), 1);
    EXPECT_FLOAT_EQ(Evaluate(e, -0.5f), 0) << "clamped below";
    EXPECT_FLOAT_EQ(Evaluate(e, 2), 1) << "clamped above";
    Ease back;
    // Each name must convert back to the same curve, so two curves cannot share a name.
    ASSERT_TRUE(EaseFromName(EaseName(e), back));
    EXPECT_EQ(back, e);
  }
}

TEST(EasingTest, KnownValues) {
  struct Case {
    Ease ease;
    float t;
    double expected;  // std::pow of a float and an int is a double
  };
  // The quint values at 0.25 and 0.75 mirror each other: 16 * 0.25^5 = 0.015625 and 1 - 0.015625 =
  // 0.984375.
  const Case cases[] = {
      {Ease::InOutQuint, 0.5f, 0.5f},
      {Ease::InOutQuint, 0.25f, 16 * std::pow(0.25f, 5)},   // slow start
      {Ease::InOutQuint, 0.75f, 1 - 16 * std::pow(0.25f, 5)},
      {Ease::Linear, 0.3f, 0.3f},
      {Ease::InQuad, 0.5f, 0.25f},
      {Ease::OutQuad, 0.5f, 0.75f},
      {Ease::InOutCubic, 0.25f, 4 * std::pow(0.25f, 3)},
      {Ease::OutCubic, 0.5f, 0.875f},
      {Ease::InSine, 0.5f, 1 - std::cos(3.14159265f / 4)},
      {Ease::InOutSine, 0.5f, 0.5f},
      {Ease::OutBounce, 1 / 2.75f, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(EaseName(c.ease)) + " at " + std::to_string(c.t));
    EXPECT_NEAR(Evaluate(c.ease, c.t), c.expected, 1e-5f);
  }
  // Only the time is clamped to 0..1, not the result, so code using these curves must cope with
  // values outside that range.
  EXPECT_LT(Evaluate(Ease::InBack, 0.3f), 0) << "back pulls back first";
  EXPECT_GT(Evaluate(Ease::OutBack, 0.7f), 1) << "and overshoots at the end";
}

// The runner is bound to the behaviour that holds it, so a test needs a component on a live node
// to run tweens.
struct Host : Behaviour {
  TweenRunner tweens{*this};
};

TEST(TweenTest, RealTimeTweensIgnoreTheTimeScale) {
  struct Case {
    TweenClock clock;
    float scale;
    bool finishes;
  };
  const Case cases[] = {
      {TweenClock::Real, 0.0f, true},
      {TweenClock::Real, 1.0f, true},
      {TweenClock::Game, 1.0f, true},
      {TweenClock::Game, 0.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.clock == TweenClock::Real ? "real" : "game") + " time, scale " + std::to_string(c.scale));
    TestEngine t;
    auto& host = t.Root().AddChild("Host").AddComponent<Host>();
    Time::SetScale(c.scale);
    std::vector<float> steps;
    int ends = 0;
    host.tweens.Float(
        10, 20, 1.0f, Ease::Linear, [&](const float& v) { steps.push_back(v); }, [&] { ++ends; }, c.clock);
    // Nothing has been stepped yet: the first value is delivered inside the Float call itself.
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.front(), 10) << "the start value comes at once";
    // The tween lasts 1.0 s; the eleventh step of 0.1 s makes sure that it is over and would also
    // expose a second end callback.
    t.RunFor(1.1, 0.1);
    EXPECT_EQ(ends, c.finishes ? 1 : 0);
    if (c.finishes) {
      EXPECT_EQ(steps.back(), 20);
      for (std::size_t i = 1; i < steps.size(); ++i) EXPECT_GE(steps[i], steps[i - 1]);
    } else {
      // With game time frozen the tween stays at its start value and never reports an end.
      EXPECT_EQ(steps.back(), 10);
    }
  }
}

TEST(TweenTest, MovesEveryValueTypeAndStops) {
  TestEngine t;
  auto& host = t.Root().AddChild("Host").AddComponent<Host>();
  Vec3 v3;
  Color col;
  Vec2 v2;
  host.tweens.Run(TweenRunner::Spec<Vec3>{{0, 0, 0}, {2, 4, 6}, 1.0f, Ease::Linear, TweenClock::Game,
                                          [&](const Vec3& v) { v3 = v; }, {}});
  host.tweens.Run(TweenRunner::Spec<Color>{Color::Black(), Color::White().WithAlpha(0), 1.0f, Ease::Linear,
                                           TweenClock::Game, [&](const Color& c) { col = c; }, {}});
  int ends = 0;
  const RoutineHandle h = host.tweens.Run(TweenRunner::Spec<Vec2>{
      {0, 0}, {100, 100}, 1.0f, Ease::Linear, TweenClock::Game, [&](const Vec2& v) { v2 = v; }, [&] { ++ends; }});
  t.RunFor(0.5, 0.05);
  EXPECT_NEAR(v3.y, 2, 0.01f);
  // Halfway through, red has risen from 0 to about 128 while alpha has fallen from 255 to about
  // 128: alpha is blended like the other channels.
  EXPECT_NEAR(col.r, 128, 1);
  EXPECT_NEAR(col.a, 128, 1);
  // Stops only the tween behind this handle; the other two on the same runner go on to their end
  // values.
  host.tweens.Stop(h);
  const Vec2 stoppedAt = v2;
  t.RunFor(1, 0.05);
  EXPECT_EQ(v2, stoppedAt);
  EXPECT_EQ(ends, 0) << "a stopped tween does not report an end";
  EXPECT_EQ(v3, (Vec3{2, 4, 6}));
  EXPECT_EQ(col, Color::White().WithAlpha(0));
}

TEST(TweenTest, ZeroDurationEndsOnTheNextFrameSoRestartingNeverRecurses) {
  TestEngine t;
  auto& host = t.Root().AddChild("Host").AddComponent<Host>();
  int ends = 0;
  // The function passes itself on as the end callback and is captured by reference, so it has to
  // outlive every frame that runs below.
  std::function<void()> again = [&] {
    ++ends;
    host.tweens.Float(0, 1, 0, Ease::Linear, {}, again);
  };
  host.tweens.Float(0, 1, 0, Ease::Linear, {}, again);
  EXPECT_EQ(ends, 0);
  t.Frames(3);
  // One end per frame: each restart waits for the next frame. If a zero duration ended inside the
  // call, this chain would never return.
  EXPECT_EQ(ends, 3);
}

TEST(AnimationTest, PlaysClipsByNameAndReportsTheirEnd) {
  TestEngine t;
  Node& n = t.Root().AddChild("Banner");
  auto& anim = n.AddComponent<Animation>();
  AnimClip pop;
  pop.tracks.push_back({AnimProperty::Scale, {{0, 0.5f}, {0.5f, 1.2f}, {1.0f, 1.0f}}});
  pop.tracks.push_back({AnimProperty::PositionY, {{0, 100}, {1.0f, 300}}});
  anim.AddClip("pop", pop);
  AnimClip pulse;
  pulse.loop = true;
  pulse.tracks.push_back({AnimProperty::Rotation, {{0, 0}, {0.5f, 90}}});
  anim.AddClip("pulse", pulse);

  std::vector<std::string> finished;
  anim.onFinished.ConnectForever([&](const std::string& name) { finished.push_back(name); });
  EXPECT_FALSE(anim.Play("missing"));
  EXPECT_TRUE(t.log.Contains("missing"));

  ASSERT_TRUE(anim.Play("pop"));
  // Play applies the first key at once, before any frame runs.
  EXPECT_FLOAT_EQ(n.localScale().x, 0.5f);
  t.RunFor(0.5, 0.05);
  EXPECT_NEAR(n.localScale().x, 1.2f, 1e-3f);
  // At 0.5 s the scale sits on its middle key, while Y, with keys only at the ends, is halfway
  // between 100 and 300.
  EXPECT_NEAR(n.localPosition().y, 200, 1e-2f);
  t.RunFor(0.6, 0.05);
  // After 1.1 s in total the clip is over and the node keeps the values of the last keys.
  EXPECT_FLOAT_EQ(n.localScale().x, 1.0f);
  EXPECT_FLOAT_EQ(n.localPosition().y, 300);
  EXPECT_EQ(finished, (std::vector<std::string>{"pop"}));
  EXPECT_FALSE(anim.IsPlaying());

  anim.Play("pulse");
  t.RunFor(3, 0.05);
  EXPECT_TRUE(anim.IsPlaying("pulse"));
  EXPECT_EQ(finished.size(), 1u) << "a looping clip never finishes";
}

TEST(ParticleBurstTest, ParticlesFadeOutAndThePoolIsReused) {
  TestEngine t;
  Node& n = t.Root().AddChild("Burst");
  auto& burst = n.AddComponent<ParticleBurst>();
  burst.lifetimeSec = 0.5f;
  burst.maxParticles = 20;
  burst.Emit({0, 0}, 12);
  EXPECT_EQ(burst.LiveCount(), 12u);
  t.RunFor(0.6);
  EXPECT_EQ(burst.LiveCount(), 0u);
  // Dead particles stay in the tree as inactive children, which is what the next burst draws from.
  for (auto& child : n.children()) EXPECT_FALSE(child->activeSelf());
  burst.Emit({0, 0}, 12);
  EXPECT_EQ(burst.PoolSize(), 12u) << "finished particles are reused";
  burst.Emit({0, 0}, 30);
  // Twelve are still alive when 30 more are requested, so the pool grows by only 8 and the rest
  // are left out.
  EXPECT_EQ(burst.PoolSize(), 20u) << "never more than maxParticles";
}

}  // namespace
}  // namespace kelvra
