#pragma once
#include <chrono>
#include <cstdlib>
#include <functional>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Scenes.h"
#include "engine/core/Time.h"
#include "engine/io/Clock.h"
#include "engine/io/HttpClient.h"
#include "engine/io/Services.h"

namespace kelvra::test {

// A headless engine on a virtual clock: nothing waits on the wall clock, so a 30-minute rule runs
// in microseconds and the same steps always give the same result. Log lines are captured. The
// tamper-resistant clock advances with the virtual clock from the moment the engine was made, and
// the HTTP client delivers its completions in every frame, as in the program.
class TestEngine {
 public:
  explicit TestEngine(std::uint64_t seed = 1) {
    ::setenv("SDL_AUDIODRIVER", "dummy", 0);  // tests never touch a real sound device
    Log::SetEcho(false);
    Random::Seed(seed);
    MakeRunServices();  // as the program does at start (they live on for the process)
    auto& clock = ServerClock::Instance();
    clock.SetMonotonicSource([] { return Time::Unscaled(); });
    clock.SetNowForTest(std::chrono::time_point_cast<std::chrono::seconds>(std::chrono::system_clock::now()));
    httpPoll_ = engine.framePollers().Connect([] { HttpClient::Instance().Poll(); });
  }
  ~TestEngine() {
    HttpClient::Instance().CancelAll();
    ServerClock::Instance().Reset();
    Scenes::Clear();
  }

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
  // Steps until pred holds, giving the network real time to answer between frames (at most
  // maxRealSec of wall time); true if it held. For tests against a real server.
  bool RunUntilOnline(const std::function<bool()>& pred, double maxRealSec = 20.0) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(maxRealSec);
    while (!pred()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      HttpClient::Instance().Wait(0.01);
      engine.Step(1.0 / 60.0);
    }
    return true;
  }
  // Steps until pred holds, at most maxSeconds of virtual time; true if it held.
  bool RunUntil(const std::function<bool()>& pred, double maxSeconds, double dtSec = 1.0 / 60.0) {
    for (double t = 0; t <= maxSeconds; t += dtSec) {
      if (pred()) return true;
      engine.Step(dtSec);
    }
    return pred();
  }

 private:
  Subscription httpPoll_;
};

}  // namespace kelvra::test
