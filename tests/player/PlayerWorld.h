#pragma once
// A headless game with the player state on a virtual clock, talking to a scripted server.
#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "engine/io/Clock.h"
#include "engine/io/HttpClient.h"
#include "engine/io/Preferences.h"
#include "online/GameConfigData.h"
#include "player/LifeManager.h"
#include "player/SaveManager.h"
#include "common/LaunchOptions.h"
#include "support/ScriptedHttpServer.h"
#include "support/TestEngine.h"
#include "tournament/TournamentManager.h"
#include "ui/SharedOverlays.h"

namespace KelvraMatch::test {

inline void ResetPlayerStateForTest() {
  SaveManager::ResetPlayerState();
  SaveManager::userId.clear();
  SaveManager::userName.clear();
  SaveManager::lastSavedTournament = 0;
  SaveManager::currentGameType = GameType::Campaign;
  SaveManager::onCoinChanged.Clear();
  SaveManager::onSkillChanged.Clear();
  SaveManager::onUnlimitedPlayChanged.Clear();
  LifeManager::lifeItems.clear();
  LifeManager::OnLifeChanged.Clear();
  LifeManager::OnTimeChanged.Clear();
  TournamentManager::Reset();
  GameConfigData::config.reset();
  kelvra::Preferences::Instance().DeleteAll();
}

// Sorted, without repeats.
inline std::vector<std::string> Distinct(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
  return v;
}

// A fixed time (UTC) to start the virtual clock from.
inline kelvra::DateTime At(const char* timeText) { return *kelvra::TimeText::ParseUtc(timeText); }

class PlayerWorld {
 public:
  explicit PlayerWorld(const std::string& user = "ann") {
    server.SetDate("");  // replies must not pull the clock back to the wall clock
    server.SetDefaultReply(kelvra::ScriptedReply::Text(""));
    server.SetHandler("/Game/KelvraMatch/Tournament.php",
                      [](const kelvra::RecordedRequest&) { return kelvra::ScriptedReply::Text("true|ok"); });
    LaunchOptions::Current().serverUrl = server.BaseUrl();
    ResetPlayerStateForTest();
    SaveManager::userName = user;
    kelvra::ServerClock::Instance().SetNowForTest(At("10/06/2026 12:00:00"));
    BuildSharedOverlays(te.Root());
    LifeManager::EnsureExists(te.Root());
    te.Step();
  }
  ~PlayerWorld() { ResetPlayerStateForTest(); }

  static kelvra::DateTime Now() { return kelvra::ServerClock::Instance().Now(); }

  // Steps frames until the server has seen `count` requests and every reply is in.
  bool WaitForRequests(std::size_t count) {
    return te.RunUntilOnline([&] {
      return server.RequestCount() >= count && kelvra::HttpClient::Instance().InFlight() == 0;
    });
  }
  // The statements that reached the player-row endpoint, in order.
  std::vector<std::string> Statements() const {
    std::vector<std::string> out;
    for (const auto& r : server.Requests())
      if (r.path == "/Game/KelvraMatch/BasicQuery.php") out.push_back(r.Field("sqlCommand"));
    return out;
  }
  // "action data" of the tournament script requests, in order.
  std::vector<std::string> TournamentCalls() const {
    std::vector<std::string> out;
    for (const auto& r : server.Requests())
      if (r.path == "/Game/KelvraMatch/Tournament.php")
        out.push_back(r.Field("action") + " " + r.Field("data"));
    return out;
  }

  kelvra::test::ScriptedHttpServer server;
  kelvra::test::TestEngine te;
};

}  // namespace KelvraMatch::test
