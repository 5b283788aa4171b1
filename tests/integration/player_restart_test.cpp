// The player's state against the real game server: what a signed-in player spends and is granted
// reaches the server row and comes back after both programs restart.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/io/CredentialStore.h"
#include "engine/io/HttpClient.h"
#include "engine/io/Preferences.h"
#include "engine/io/Services.h"
#include "engine/ui/Text.h"
#include "player/LifeManager.h"
#include "player/SaveManager.h"
#include "player/SkillItem.h"
#include "common/LaunchOptions.h"
#include "support/LocalServer.h"
#include "support/TestEngine.h"
#include "tournament/TournamentManager.h"
#include "ui/LifesUI.h"
#include "ui/SharedOverlays.h"

namespace KelvraMatch {
namespace {

// Plays two runs of the game in one process against one server that is stopped and started between
// them. The first run signs in, spends lives and adds skills and unlimited play, waiting for the
// requests to finish. ForgetPlayer then clears the static player state and the cookies are
// dropped, so the second run has to sign in and load again. It checks the loaded values and lets
// virtual time pass until the spent campaign life returns.
constexpr const char* kUser = "o'hara";
constexpr const char* kPassword = "secret-77";

// The player state is static and outlives a GameRun, so destroying the engine is not enough to act
// out a restart. Preferences are left alone here, as files on disk would be.
void ForgetPlayer() {
  GameConfigData::config.reset();
  SaveManager::ResetPlayerState();
  SaveManager::userId.clear();
  SaveManager::userName.clear();
  SaveManager::lastSavedTournament = 0;
  LifeManager::lifeItems.clear();
  TournamentManager::Reset();
}

// One run of the game: a headless engine, signed in and loaded.
struct GameRun {
  kelvra::test::TestEngine te;
  bool SignInAndLoad() {
    BuildSharedOverlays(te.Root());
    LifeManager::EnsureExists(te.Root());
    bool loggedIn = false, failed = false;
    Connection::Login(
        kUser, kPassword,
        [&](const KelvraUserData& user) {
          // The id and name are set before LoadData, which loads the state of the signed-in
          // player.
          SaveManager::userId = user.id;
          SaveManager::userName = user.username;
          loggedIn = true;
          SaveManager::LoadData();
        },
        [&](const LoginData&) { failed = true; });
    // isLoadingLifes alone would not do, as it can be false before the login reply has come;
    // loggedIn rules out that early end. A refused login ends the wait too and gives false.
    return te.RunUntilOnline([&] { return failed || (loggedIn && !SaveManager::isLoadingLifes); }) &&
           !failed;
  }
  bool Settle() {
    return te.RunUntilOnline([] { return kelvra::HttpClient::Instance().InFlight() == 0; });
  }
};

TEST(PlayerStateOnServer, SavedStateSurvivesARestartOfBothPrograms) {
  if (!kelvra::test::LocalServer::Available()) GTEST_SKIP() << "kelvra-server is not built";
  kelvra::test::LocalServer server;
  ASSERT_TRUE(server.Running()) << server.Error();
  ASSERT_EQ(server.RunCommand({"user", "add", "--username", kUser, "--email", "ohara@example.com"},
                              std::string(kPassword) + "\n"),
            0);
  const std::string dataDir = server.Folder() + "/player";
  std::filesystem::create_directories(dataDir);
  kelvra::MakeRunServices();  // as the program does at start, before it opens its data folder
  kelvra::Preferences::Instance().Open(dataDir);
  kelvra::CredentialStore::Instance().Open(dataDir, /*trySecretService=*/false);
  const std::string savedUrl = LaunchOptions::Current().serverUrl;
  LaunchOptions::Current().serverUrl = server.BaseUrl();
  ForgetPlayer();

  std::string spentAt;
  {
    GameRun run;
    ASSERT_TRUE(run.SignInAndLoad());
    EXPECT_EQ(SaveManager::userName, kUser);
    EXPECT_EQ(SaveManager::coin, 0);
    EXPECT_EQ(LifeManager::GetLife(GameType::Campaign), 5);
    EXPECT_EQ(LifeManager::GetLife(GameType::Tournament), 5);

    LifeManager::UseLife(GameType::Campaign);
    spentAt = kelvra::TimeText::Format(LifeManager::GetItem(GameType::Campaign)->lastUsedLife);
    LifeManager::UseLife(GameType::Tournament);
    LifeManager::UseLife(GameType::Tournament);
    SaveManager::AddSkill(BoostType::Bomb, 2, nullptr);
    ASSERT_TRUE(run.Settle());
    SaveManager::AddSkill(BoostType::Stripes, 1, nullptr);
    ASSERT_TRUE(run.Settle());
    SaveManager::AddUnlimitedPlay(30, nullptr);
    ASSERT_TRUE(run.Settle());
    EXPECT_EQ(kelvra::Preferences::Instance().GetInt("Lifes_Campaign_o'hara"), 4);
  }

  // Both programs restart: the game forgets everything it held in memory.
  ForgetPlayer();
  kelvra::HttpClient::Instance().ClearCookies();
  server.Stop();
  ASSERT_TRUE(server.Start()) << server.Error();

  GameRun run;
  LifesUI& lifes = LifesUI::Build(run.te.Root(), GameType::Campaign, 0, 0);
  ASSERT_TRUE(run.SignInAndLoad());
  EXPECT_EQ(LifeManager::GetLife(GameType::Campaign), 4);
  EXPECT_EQ(kelvra::TimeText::Format(LifeManager::GetItem(GameType::Campaign)->lastUsedLife), spentAt);
  EXPECT_EQ(LifeManager::GetLife(GameType::Tournament), 3);
  EXPECT_EQ(SkillItems::ToSaveData(*SaveManager::skills), "3:2,1:1");
  ASSERT_TRUE(SaveManager::IsUnlimitedPlay());
  EXPECT_EQ(SaveManager::unlimitedPlay->duration, 30);
  EXPECT_EQ(SaveManager::coin, 0);

  // 30 virtual minutes later the spent campaign life is back, and the widget shows it.
  run.te.Step();
  EXPECT_EQ(lifes.lifeText->text(), "4");
  run.te.RunFor(30 * 60.0 + 2, 0.5);
  EXPECT_EQ(LifeManager::GetLife(GameType::Campaign), 5);
  EXPECT_EQ(lifes.lifeText->text(), "5");
  EXPECT_EQ(lifes.countdownText->text(), "Full");

  LaunchOptions::Current().serverUrl = savedUrl;
  ForgetPlayer();
}

}  // namespace
}  // namespace KelvraMatch
