#pragma once
#include <functional>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Scenes.h"

namespace kelvra::test {

// A headless engine on a virtual clock: nothing waits on the wall clock, so a 30-minute rule runs
// in microseconds and the same steps always give the same result. Log lines are captured.
class TestEngine {
 public:
  explicit TestEngine(std::uint64_t seed = 1) {
    Log::SetEcho(false);
    Random::Seed(seed);
  }
  ~TestEngine() { Scenes::Clear(); }

  Engine engine;
  LogCapture log;

  Node& Root() { return engine.Root(); }
  void Step(double dtSec = 1.0 / 60.0) { engine.Step(dtSec); }
  void Frames(int n, double dtSec = 1.0 / 60.0) {
    for (int i = 0; i < n; ++i) engine.Step(dtSec);
  }
  void RunFor(double seconds, double dtSec = 1.0 / 60.0) {
    for (double t = 0; t + 1e-9 < seconds; t += dtSec) engine.Step(dtSec);
  }
  // Steps until pred holds, at most maxSeconds of virtual time; true if it held.
  bool RunUntil(const std::function<bool()>& pred, double maxSeconds, double dtSec = 1.0 / 60.0) {
    for (double t = 0; t <= maxSeconds; t += dtSec) {
      if (pred()) return true;
      engine.Step(dtSec);
    }
    return pred();
  }
};

}  // namespace kelvra::test
