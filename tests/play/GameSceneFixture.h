#pragma once
// The campaign scene "game" of a signed-in player, headless against a scripted server.
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "board/LevelManager.h"
#include "engine/core/Scenes.h"
#include "engine/ui/Text.h"
#include "play/AnimationManager.h"
#include "play/InitScript.h"
#include "play/LevelMapEvents.h"
#include "player/PlayerWorld.h"
#include "scenes/SceneRegistry.h"

namespace KelvraMatch::test {

using kelvra::ScriptedReply;

inline constexpr const char* kTransaction = "/Game/KelvraMatch/Transaction.php";
inline constexpr const char* kCampaign = "/Game/KelvraMatch/Campaign.php";

// The map is showing; the player has 50 coins and five lives.
class GameScene : public ::testing::Test {
 protected:
  void SetUp() override {
    world = std::make_unique<PlayerWorld>();
    SaveManager::Init();
    SaveManager::coin = 50;
    SaveManager::isLoadingLifes = false;
    // A level starts with the server's attempt at it.
    world->server.SetHandler(kCampaign, [](const kelvra::RecordedRequest& r) {
      return ScriptedReply::Text(r.Field("action") == "StartCampaignLevel" ? "true|a1|4242" : "true|saved");
    });
    auto& prefs = kelvra::Preferences::Instance();
    prefs.SetInt("Lauched", 1);
    prefs.SetInt("Sound", soundPref);
    prefs.SetInt("Music", 1);
    RegisterGameScenes();
    InitScript::SetGameType(GameType::Campaign);
    kelvra::Scenes::Load("game");
    world->te.Frames(3);
    ASSERT_NE(LevelManager::TryInstance(), nullptr);
  }
  void TearDown() override {
    kelvra::Time::SetScale(1);
    world.reset();
  }

  LevelManager& lm() { return LevelManager::Instance(); }
  GameState state() { return lm().gameStatus(); }
  AnimationManager& Window(const std::string& name) { return *AnimationManager::Get(name); }
  bool Shown(const std::string& name) { return AnimationManager::IsOpen(name); }
  std::string TextAt(const std::string& path) {
    auto* n = AnimationManager::FindWindow(path.substr(0, path.find('/')));
    auto* t = n ? n->Find(path.substr(path.find('/') + 1)) : nullptr;
    return t && t->GetComponent<kelvra::Text>() ? t->GetComponent<kelvra::Text>()->text() : "<none>";
  }
  std::string LastSpend() {
    std::string field;
    for (const auto& r : world->server.Requests())
      if (r.path == kTransaction) field = r.Field("field");
    return field;
  }
  bool RunUntil(const std::function<bool()>& pred, double seconds = 20) { return world->te.RunUntil(pred, seconds); }

  // Picks a level on the map and presses Play.
  void StartLevel(int level) {
    LevelMapEvents::LevelSelected.Invoke(level);
    world->te.Frames(2);
    ASSERT_TRUE(Shown("MenuPlay"));
    Window("MenuPlay").Play();
    // The server's attempt comes first (a real round trip).
    ASSERT_TRUE(world->te.RunUntilOnline([&] { return state() != GameState::Map; }, 10))
        << GameStateName(state());
    ASSERT_TRUE(RunUntil([&] { return state() == GameState::Playing; })) << GameStateName(state());
  }

  // SetUp reads this, so a derived fixture must change it earlier, such as in its constructor.
  int soundPref = 1;
  std::unique_ptr<PlayerWorld> world;
};

}  // namespace KelvraMatch::test
