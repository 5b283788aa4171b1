#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "engine/core/Node.h"
#include "engine/ui/Button.h"
#include "support/ScriptedHttpServer.h"
#include "support/TestEngine.h"
#include "common/LaunchOptions.h"
#include "online/ConnectionErrorGUI.h"
#include "ui/SharedOverlays.h"
#include "online/WaitingScreenUI.h"

namespace KelvraMatch::test {

// A headless engine with the shared windows in its scene and the game pointed at a scripted
// loopback server.
class OnlineTest : public ::testing::Test {
 protected:
  OnlineTest() {
    savedUrl_ = LaunchOptions::Current().serverUrl;
    LaunchOptions::Current().serverUrl = server.BaseUrl();
    kelvra::Node& scene = engine.Root().AddChild("Scene");
    BuildSharedOverlays(scene);
    engine.Step();
  }
  ~OnlineTest() override { LaunchOptions::Current().serverUrl = savedUrl_; }

  // Steps until the server has seen `count` requests and the client has had their replies.
  void AwaitRequests(std::size_t count) {
    ASSERT_TRUE(engine.RunUntilOnline([&] { return server.RequestCount() >= count; }));
    ASSERT_TRUE(engine.RunUntilOnline([] { return kelvra::HttpClient::Instance().InFlight() == 0; }));
    engine.Step();
  }
  void PressRetry() {
    ASSERT_TRUE(ConnectionErrorGUI::IsOpen());
    ConnectionErrorGUI::retry()->Click();
    engine.Step();
  }
  bool WaitingShown() const {
    return WaitingScreenUI::TryInstance() && WaitingScreenUI::TryInstance()->IsShown();
  }
  std::size_t LogCount(const std::string& line) const {
    const auto& lines = engine.log.Lines();
    return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
  }

  kelvra::ScriptedHttpServer server;
  kelvra::test::TestEngine engine;

 private:
  std::string savedUrl_;
};

}  // namespace KelvraMatch::test
