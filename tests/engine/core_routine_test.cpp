#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/Time.h"
#include "support/TestEngine.h"

using namespace kelvra;

namespace {

// Records what its routines did, frame by frame.
class Recorder : public Behaviour {
 public:
  std::vector<std::string> events;

  Routine WaitGame(double s) {
    co_await WaitSeconds(s);
    events.push_back("game@" + std::to_string(Time::Frame()));
  }
  Routine WaitReal(double s) {
    co_await WaitRealSeconds(s);
    events.push_back("real@" + std::to_string(Time::Frame()));
  }
  Routine FrameThenEnd() {
    events.push_back("start");
    co_await NextFrame();
    events.push_back("next-frame");
    co_await EndOfFrame();
    events.push_back("end-of-frame");
  }
  Routine Child() {
    events.push_back("child-in");
    co_await NextFrame();
    events.push_back("child-out");
  }
  Routine Parent() {
    co_await Child();
    events.push_back("parent-after");
  }
  Routine Steps(int n) {
    for (int i = 0; i < n; ++i) {
      co_await NextFixedStep();
      events.push_back("step");
    }
  }
  // The lambda copies the pointer and reads the flag afresh at each check, so the caller's bool
  // must live as long as the routine waits.
  Routine Until(bool* flag) {
    co_await WaitUntil([flag] { return *flag; });
    events.push_back("until");
  }
  Routine Forever() {
    for (;;) {
      co_await NextFrame();
      events.push_back("tick");
    }
  }
  bool recordLate = false;
  void LateUpdate() override {
    if (recordLate) events.push_back("late");
  }
};

struct RoutineTest : ::testing::Test {
  test::TestEngine t;
  Recorder& rec = t.Root().AddChild("R").AddComponent<Recorder>();
};

// The first 20 frames pass 2 real seconds but no game time. At scale 1 the game wait then needs
// five frames of 0.1 s, so it ends in frame 25 and not in the 24th, where RunFor leaves off.
TEST_F(RoutineTest, GameSecondsFollowTimeScaleRealSecondsDoNot) {
  Time::SetScale(0);
  rec.StartRoutine(rec.WaitGame(0.5));
  rec.StartRoutine(rec.WaitReal(0.5));
  t.RunFor(2.0, 0.1);
  EXPECT_EQ(rec.events, (std::vector<std::string>{"real@5"}));  // game time frozen at scale 0

  Time::SetScale(1);
  t.RunFor(0.35, 0.1);
  EXPECT_EQ(rec.events.back(), "real@5");
  t.Step(0.1);
  EXPECT_EQ(rec.events.back(), "game@25");
}

TEST_F(RoutineTest, FrameWaitsResumeAfterUpdateAndEndOfFrameAfterLateUpdate) {
  // The "late" entry marks where LateUpdate falls, so the list shows on which side of it each wait
  // resumed.
  rec.recordLate = true;
  rec.StartRoutine(rec.FrameThenEnd());
  EXPECT_EQ(rec.events, (std::vector<std::string>{"start"}));  // runs at once to its first wait
  t.Step();
  EXPECT_EQ(rec.events, (std::vector<std::string>{"start", "next-frame", "late", "end-of-frame"}));
}

// Awaiting the child runs it at once to its own wait, and its end resumes the parent within the
// same frame, so a single Step finishes both.
TEST_F(RoutineTest, NestedRoutineRunsToItsEndBeforeTheCaller) {
  rec.StartRoutine(rec.Parent());
  t.Step();
  EXPECT_EQ(rec.events, (std::vector<std::string>{"child-in", "child-out", "parent-after"}));
}

TEST_F(RoutineTest, FixedStepsFollowScaledTime) {
  // 100 is far more than the steps taken here, so the count stops because time stops and not
  // because the loop ran out.
  rec.StartRoutine(rec.Steps(100));
  t.Step(0.1);  // five physics steps of 0.02 s
  EXPECT_EQ(std::count(rec.events.begin(), rec.events.end(), "step"), 5);
  Time::SetScale(0);
  t.Step(0.1);
  EXPECT_EQ(std::count(rec.events.begin(), rec.events.end(), "step"), 5);
}

TEST_F(RoutineTest, UntilWaitsForItsCondition) {
  bool flag = false;
  rec.StartRoutine(rec.Until(&flag));
  t.Frames(3);
  EXPECT_EQ(std::count(rec.events.begin(), rec.events.end(), "until"), 0);
  flag = true;
  t.Step();
  EXPECT_EQ(std::count(rec.events.begin(), rec.events.end(), "until"), 1);
}

// Deactivation ends a routine for good: reactivating the node leaves the tick count where it was.
TEST_F(RoutineTest, RoutinesStopWithTheirOwner) {
  auto h = rec.StartRoutine(rec.Forever());
  t.Frames(2);
  EXPECT_TRUE(rec.IsRoutineRunning(h));
  rec.node().SetActive(false);
  EXPECT_FALSE(rec.IsRoutineRunning(h));
  rec.node().SetActive(true);
  const auto ticks = std::count(rec.events.begin(), rec.events.end(), "tick");
  t.Frames(3);
  EXPECT_EQ(std::count(rec.events.begin(), rec.events.end(), "tick"), ticks);

  h = rec.StartRoutine(rec.Forever());
  rec.node().Destroy();
  t.Step();  // destroyed at the end of this frame, frame memory released with it
  EXPECT_EQ(t.Root().Find("R"), nullptr);
}

// The answer is in real seconds. At scale 0.5 the 2 s game wait takes 4 real seconds, so the 3 s
// real wait becomes the nearest.
TEST_F(RoutineTest, EngineKnowsWhenTheNextRoutineIsDueSoAnIdleLoopCanSleep) {
  EXPECT_GT(t.engine.SecondsUntilDue(), 1e6);  // nothing waits
  rec.StartRoutine(rec.WaitGame(2.0));
  rec.StartRoutine(rec.WaitReal(3.0));
  EXPECT_DOUBLE_EQ(t.engine.SecondsUntilDue(), 2.0);
  Time::SetScale(0.5);  // game seconds pass at half speed
  EXPECT_DOUBLE_EQ(t.engine.SecondsUntilDue(), 3.0);
  Time::SetScale(0);    // frozen game time never comes due; the real wait still does
  EXPECT_DOUBLE_EQ(t.engine.SecondsUntilDue(), 3.0);
  EXPECT_FALSE(t.engine.HasTimedWork());
  rec.StartRoutine(rec.Forever());  // waits on every frame
  EXPECT_TRUE(t.engine.HasTimedWork());
  Time::SetScale(1);
}

TEST_F(RoutineTest, OnFixedFramesAStepRunsTheWholeFramesItsTimeHoldsAndDrawsAfterTheLast) {
  t.engine.SetFixedFrame(1.0 / 64);
  int draws = 0;
  t.engine.render = [&] { ++draws; };
  rec.StartRoutine(rec.WaitGame(0.25));   // sixteen frames
  const auto start = Time::Frame();
  const double startSec = Time::Now();
  // A display's frames of 1/60 s: each step runs one frame of 1/64 s, now and then none or two.
  const struct {
    double stepSec;
    std::uint64_t frames;   // frames run so far
  } steps[] = {{1.0 / 60, 1}, {1.0 / 60, 2}, {0.005, 2}, {0.05, 5}, {0.005, 5}, {1.0 / 64, 6}};
  for (const auto& s : steps) {
    Engine::RequestRedraw();
    const int drawsBefore = draws;
    const auto framesBefore = Time::Frame();
    t.Step(s.stepSec);
    SCOPED_TRACE(s.stepSec);
    EXPECT_EQ(Time::Frame() - start, s.frames);
    EXPECT_EQ(draws - drawsBefore, Time::Frame() > framesBefore ? 1 : 0);   // once, after the last frame
  }
  EXPECT_EQ(Time::Now() - startSec, 6.0 / 64);   // whole frames of exact binary time
  EXPECT_EQ(Time::Delta(), 1.0f / 64);
  // The wait is due in the tenth frame from now: the next starts once a frame's time has
  // gathered, the nine after it a frame apart.
  const double gathered = 2.0 / 60 + 0.005 + 0.05 + 0.005 + 1.0 / 64 - 6.0 / 64;
  EXPECT_NEAR(t.engine.SecondsUntilDue(), (1.0 / 64 - gathered) + 9.0 / 64, 1e-9);
  while (rec.events.empty()) t.Step(1.0 / 60);
  EXPECT_EQ(rec.events.back(), "game@" + std::to_string(start + 16));
  // A stall runs at most maxFramesPerStep frames and drops the rest.
  const auto before = Time::Frame();
  t.Step(2.0);
  EXPECT_EQ(Time::Frame() - before, static_cast<std::uint64_t>(t.engine.maxFramesPerStep));
  t.Step(0.001);
  EXPECT_EQ(Time::Frame() - before, static_cast<std::uint64_t>(t.engine.maxFramesPerStep));
  t.engine.render = nullptr;
}

TEST_F(RoutineTest, RoutinesStartFromOnCreateButNotOnAHiddenObject) {
  struct Starter : Behaviour {
    int ticks = 0;
    Routine Tick() {
      for (;;) {
        co_await NextFrame();
        ++ticks;
      }
    }
    void OnCreate() override { StartRoutine(Tick()); }
  };
  auto& shown = t.Root().AddChild("Shown").AddComponent<Starter>();
  Node& hidden = t.Root().AddChild("Hidden");
  hidden.SetActive(false);
  auto& waiting = hidden.AddComponent<Starter>();
  // An inactive owner gets a handle that tests false, and the body never ticks.
  EXPECT_FALSE(waiting.StartRoutine(waiting.Tick()));
  t.Frames(3);
  EXPECT_EQ(shown.ticks, 3);
  EXPECT_EQ(waiting.ticks, 0);
}

TEST_F(RoutineTest, StoppingARoutineFromInsideItselfIsSafe) {
  struct SelfStopper : Behaviour {
    // Assigned only after StartRoutine returns. The body has then already run to its first wait,
    // so it must not read the handle before that.
    RoutineHandle h;
    int runs = 0;
    Routine Body() {
      for (;;) {
        co_await NextFrame();
        ++runs;
        // The body is still executing here and goes on to its next co_await. Destroying a running
        // coroutine's frame is undefined, so the frame has to last until that wait, which never
        // resumes.
        StopRoutine(h);
      }
    }
  };
  auto& s = t.Root().AddChild("S").AddComponent<SelfStopper>();
  s.h = s.StartRoutine(s.Body());
  t.Frames(4);
  EXPECT_EQ(s.runs, 1);
}

}  // namespace
