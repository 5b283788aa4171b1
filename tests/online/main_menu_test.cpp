// The main menu's start-up and panels in the headless engine, against a scripted server.
#include <gtest/gtest.h>

#include <filesystem>

#include "OnlineFixture.h"
#include "engine/core/Input.h"
#include "engine/core/Scenes.h"
#include "engine/io/CredentialStore.h"
#include "engine/io/Preferences.h"
#include "engine/ui/Button.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Text.h"
#include "online/GameConfigData.h"
#include "play/InitScript.h"
#include "player/SaveManager.h"
#include "scenes/SceneRegistry.h"
#include "tournament/TournamentManager.h"
#include "ui/MainMenuUI.h"

namespace KelvraMatch {
namespace {

using kelvra::ScriptedReply;

constexpr const char* kRecord = "true|Welcome|3\n01/01/2026 10:00:00\n0\n\n\nZoe";

class MainMenuTest : public ::testing::Test {
 protected:
  MainMenuTest() {
    dir_ = std::filesystem::temp_directory_path() /
           ("kelvra-menu-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    kelvra::Preferences::Instance().Open(dir_.string());
    kelvra::Preferences::Instance().DeleteAll();
    kelvra::CredentialStore::Instance().Open(dir_.string(), /*trySecretService=*/false);
    savedUrl_ = LaunchOptions::Current().serverUrl;
    LaunchOptions::Current().serverUrl = server.BaseUrl();
    MainMenuUI::loadUser = true;
    GameConfigData::config.reset();
    TournamentManager::Reset();
    SaveManager::ResetPlayerState();
    SaveManager::userName.clear();
    server.SetHandler("/Game/KelvraMatch/Admin.php", [](const kelvra::RecordedRequest&) {
      return ScriptedReply::Text("true#");
    });
    server.SetHandler("/Game/KelvraMatch/GameConfigData.json", [this](const kelvra::RecordedRequest&) {
      return ScriptedReply::Text(config_);
    });
    server.SetHandler("/Game/KelvraMatch/BasicQuery.php", [](const kelvra::RecordedRequest&) {
      return ScriptedReply::Text("zoe\n0\n\n\n5\n\n");
    });
    server.SetHandler("/Game/KelvraMatch/Tournament.php", [](const kelvra::RecordedRequest&) {
      return ScriptedReply::Text("true|");
    });
  }
  ~MainMenuTest() override {
    kelvra::Input::Reset();
    MainMenuUI::onQuit = nullptr;
    LaunchOptions::Current().serverUrl = savedUrl_;
    GameConfigData::config.reset();
    std::filesystem::remove_all(dir_);
  }

  void LoadMenu() {
    kelvra::Scenes::Register("login", BuildLoginScene);
    kelvra::Scenes::Load("login");
    engine.Step();
  }
  MainMenuUI& Menu() { return *MainMenuUI::instance(); }
  bool Shown(kelvra::Node* n) { return n && n->ActiveInHierarchy(); }
  kelvra::Node* Login() { return Menu().loginParent; }
  std::string WrongInput() {
    return Login()->Find("WrongInput")->GetComponent<kelvra::Text>()->text();
  }
  void Fill(kelvra::Node* panel, const char* field, const std::string& text) {
    panel->Find(field)->GetComponent<kelvra::InputField>()->SetText(text);
  }
  std::size_t Requests(const std::string& file) {
    std::size_t n = 0;
    for (const auto& r : server.Requests()) n += r.path == "/Game/KelvraMatch/" + file;
    return n;
  }
  // Lets every request under way (and any it leads to) complete.
  kelvra::RecordedRequest LastTo(const std::string& file) {
    kelvra::RecordedRequest last;
    for (const auto& r : server.Requests())
      if (r.path == "/Game/KelvraMatch/" + file) last = r;
    return last;
  }
  void Settle() {
    engine.Frames(2);
    ASSERT_TRUE(engine.RunUntilOnline([] { return kelvra::HttpClient::Instance().InFlight() == 0; }));
    engine.Frames(2);
  }

  kelvra::ScriptedHttpServer server;
  kelvra::test::TestEngine engine;
  std::string config_ = R"({"versionSettings": [{"version": 40, "needUpdate": false}]})";

 private:
  std::filesystem::path dir_;
  std::string savedUrl_;
};

TEST_F(MainMenuTest, SignInPanelAppearsWhenTheListHasArrivedAndThePauseIsOver) {
  LoadMenu();
  Settle();  // configuration and tournament list have arrived
  EXPECT_FALSE(Shown(Login()));
  EXPECT_TRUE(Shown(Menu().parent->Find("Loading")));
  engine.RunFor(2.4);
  EXPECT_FALSE(Shown(Login()));
  engine.RunFor(0.2);
  EXPECT_TRUE(Shown(Login()));
  EXPECT_FALSE(Shown(Menu().parent->Find("Loading")));
  EXPECT_EQ(Requests("KelvraAPI.php"), 0u);
  EXPECT_FALSE(MainMenuUI::loadUser);
}

TEST_F(MainMenuTest, UpdateWindowShowsOverTheSignInWithoutStoppingIt) {
  config_ = R"({"versionSettings": [{"version": 40, "needUpdate": true}]})";
  kelvra::Preferences::Instance().SetString("username", "Zoe");
  SaveManager::SavePassword("secret");
  server.Enqueue("/Game/KelvraMatch/KelvraAPI.php", ScriptedReply::Text(kRecord));
  LoadMenu();
  Settle();
  EXPECT_TRUE(Shown(Menu().node().Find("NeedUpdatePopup")));
  EXPECT_TRUE(engine.log.Contains("Need update: True, current version: 40"));
  engine.RunFor(2.6);
  ASSERT_TRUE(engine.RunUntilOnline([&] { return Shown(Menu().mainSelectionMenu); }));
  EXPECT_EQ(LastTo("KelvraAPI.php").Field("field"), "Zoe,secret");
  EXPECT_EQ(SaveManager::userName, "Zoe");
  EXPECT_EQ(SaveManager::userId, "3");
  EXPECT_FALSE(Shown(Login()));
}

TEST_F(MainMenuTest, SignInInputAndRefusals) {
  struct Case {
    const char* name;
    const char* user;
    const char* password;
    const char* reply;  // nullptr: nothing may be sent
    const char* message;
  } cases[] = {
      {"empty name", "", "pw", nullptr, "Username or password is empty"},
      {"empty password", "zoe", "", nullptr, "Username or password is empty"},
      {"refused", "zoe", "pw", "false|Wrong username or password!", "Wrong username or password!"},
      {"capital True is a refusal", "zoe", "pw", "True|Hi|1\n\n\n\n\nzoe", "Hi"},
      {"success without record", "zoe", "pw", "true|Hi", kUnreadableReplyText},
  };
  LoadMenu();
  Settle();
  engine.RunFor(2.6);
  ASSERT_TRUE(Shown(Login()));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.ClearRequests();
    if (c.reply) server.Enqueue("/Game/KelvraMatch/KelvraAPI.php", ScriptedReply::Text(c.reply));
    Fill(Login(), "Username", c.user);
    Fill(Login(), "Password", c.password);
    Menu().loginButton->Click();
    Settle();
    EXPECT_EQ(Requests("KelvraAPI.php"), c.reply ? 1u : 0u);
    EXPECT_EQ(WrongInput(), c.message);
    EXPECT_TRUE(Shown(Login()));
    EXPECT_TRUE(Menu().loginButton->interactable);
    EXPECT_FALSE(Shown(Login()->Find("Processing")));
  }
}

TEST_F(MainMenuTest, ReturnMovesToTheNextEmptyFieldThenSignsIn) {
  LoadMenu();
  Settle();
  engine.RunFor(2.6);
  auto* user = Login()->Find("Username")->GetComponent<kelvra::InputField>();
  auto* pwd = Login()->Find("Password")->GetComponent<kelvra::InputField>();
  kelvra::EventSystem::SetFocus(user);
  kelvra::Input::PushText("Zoe");
  kelvra::Input::PushKey(kelvra::Key::Return);
  engine.Frames(3);
  EXPECT_EQ(user->text(), "Zoe");
  EXPECT_EQ(kelvra::EventSystem::Focused(), pwd);
  EXPECT_EQ(Requests("KelvraAPI.php"), 0u);
  server.Enqueue("/Game/KelvraMatch/KelvraAPI.php", ScriptedReply::Text(kRecord));
  kelvra::Input::PushText("pw");
  kelvra::Input::PushKey(kelvra::Key::Return);
  engine.Frames(3);
  Settle();
  EXPECT_EQ(LastTo("KelvraAPI.php").Field("field"), "Zoe,pw");
}

TEST_F(MainMenuTest, SignInStaysLockedThroughAConnectionProblemAndRetrySendsItAgain) {
  LoadMenu();
  Settle();
  engine.RunFor(2.6);
  server.Enqueue("/Game/KelvraMatch/KelvraAPI.php", ScriptedReply::Status(500));
  server.Enqueue("/Game/KelvraMatch/KelvraAPI.php", ScriptedReply::Text(kRecord));
  Fill(Login(), "Username", "Zoe");
  Fill(Login(), "Password", "pw");
  Menu().loginButton->Click();
  Settle();
  EXPECT_TRUE(ConnectionErrorGUI::IsOpen());
  EXPECT_FALSE(Menu().loginButton->interactable);
  EXPECT_TRUE(Shown(Login()->Find("Processing")));
  ConnectionErrorGUI::retry()->Click();
  ASSERT_TRUE(engine.RunUntilOnline([&] { return Shown(Menu().mainSelectionMenu); }));
  EXPECT_EQ(Requests("KelvraAPI.php"), 2u);
  EXPECT_EQ(LastTo("KelvraAPI.php").Field("field"), "Zoe,pw");
  EXPECT_EQ(Menu().mainSelectionMenu->Find("PlayerName")->GetComponent<kelvra::Text>()->text(), "Zoe");
}

TEST_F(MainMenuTest, RegistrationRefusalShowsTheServersTextAndForgetsTheName) {
  LoadMenu();
  Settle();
  engine.RunFor(2.6);
  Menu().ShowRegister();
  kelvra::Node* reg = Menu().registerParent;
  Fill(reg, "Username", "zoe");
  Fill(reg, "Email", "zoe@gmail.com");
  Fill(reg, "Password", "12345");
  server.Enqueue("/Game/KelvraMatch/KelvraAPI.php", ScriptedReply::Text("false|Username is already taken!"));
  Menu().registerButton->Click();
  EXPECT_FALSE(Menu().registerButton->interactable);
  EXPECT_TRUE(kelvra::Preferences::Instance().HasKey("username"));
  Settle();
  EXPECT_EQ(LastTo("KelvraAPI.php").Field("field"), "zoe,zoe@gmail.com,12345");
  EXPECT_EQ(Menu().registerWarning->text(), "Username is already taken!");
  EXPECT_TRUE(Menu().registerButton->interactable);
  EXPECT_TRUE(Shown(reg));
  EXPECT_FALSE(Shown(Menu().registerConfirmParent));
  EXPECT_FALSE(kelvra::Preferences::Instance().HasKey("username"));
  EXPECT_EQ(kelvra::CredentialStore::Instance().Get(SaveManager::PasswordKey()), "12345");
}

TEST_F(MainMenuTest, LogoutForgetsTheNameReloadsTheListAndShowsTheSignIn) {
  kelvra::Preferences::Instance().SetString("username", "Zoe");
  SaveManager::SavePassword("secret");
  server.Enqueue("/Game/KelvraMatch/KelvraAPI.php", ScriptedReply::Text(kRecord));
  LoadMenu();
  Settle();
  engine.RunFor(2.6);
  ASSERT_TRUE(engine.RunUntilOnline([&] { return Shown(Menu().mainSelectionMenu); }));
  const std::size_t lists = Requests("Admin.php");
  Menu().mainSelectionMenu->Find("Logout")->GetComponent<kelvra::Button>()->Click();
  kelvra::Node* confirm = Menu().node().Find("LogoutConfirmation");
  ASSERT_TRUE(Shown(confirm));
  confirm->Find("Frame/Yes")->GetComponent<kelvra::Button>()->Click();
  EXPECT_FALSE(Shown(confirm));
  EXPECT_FALSE(Shown(Menu().modeSelectionParent));
  Settle();
  EXPECT_EQ(Requests("Admin.php"), lists + 1);
  EXPECT_TRUE(Shown(Login()));
  EXPECT_TRUE(Menu().loginButton->interactable);
  EXPECT_FALSE(kelvra::Preferences::Instance().HasKey("username"));
  EXPECT_EQ(kelvra::CredentialStore::Instance().Get(SaveManager::PasswordKey()), "secret");
  EXPECT_EQ(Login()->Find("Password")->GetComponent<kelvra::InputField>()->text(), "");
}

TEST_F(MainMenuTest, BackKeyIgnoredOnTheSignInPanelAndQuitsFromTheModeSelection) {
  int quits = 0;
  MainMenuUI::onQuit = [&] { ++quits; };
  LoadMenu();
  Settle();
  engine.RunFor(2.6);
  kelvra::Input::PushKey(kelvra::Key::Escape);
  engine.Frames(2);
  EXPECT_EQ(quits, 0);
  EXPECT_TRUE(Shown(Login()));
  MainMenuUI::OnLoadDataComplete();
  kelvra::Input::PushKey(kelvra::Key::Escape);
  engine.Frames(2);
  EXPECT_EQ(quits, 1);
}

TEST_F(MainMenuTest, CampaignSetsTheGameTypeAndLoadsTheGameScene) {
  std::string loaded;
  kelvra::Scenes::Register("game", [&loaded](kelvra::Node&) { loaded = "game"; });
  InitScript::SetGameType(GameType::Tournament);
  LoadMenu();
  MainMenuUI::OnLoadDataComplete();
  Menu().campaignButton->Click();
  EXPECT_EQ(InitScript::currentGameType, GameType::Campaign);
  engine.Step();
  EXPECT_EQ(loaded, "game");
}

TEST_F(MainMenuTest, ReturningToTheMenuShowsTheModeSelectionWithoutSigningInAgain) {
  MainMenuUI::loadUser = false;
  GameConfigData::FromJson(config_);
  TournamentManager::tournamentList.emplace();
  TournamentManager::init = true;
  LoadMenu();
  engine.Frames(3);
  EXPECT_TRUE(Shown(Menu().mainSelectionMenu));
  EXPECT_EQ(server.RequestCount(), 0u);
}

#ifndef NDEBUG
TEST_F(MainMenuTest, DebugSignInSendsNoRequest) {
  LoadMenu();
  Settle();
  engine.RunFor(2.6);
  server.ClearRequests();
  Menu().bypassKelvraLogin = true;
  Menu().Login("", "");
  EXPECT_EQ(SaveManager::userId, "1");
  EXPECT_EQ(Requests("KelvraAPI.php"), 0u);
}
#endif

}  // namespace
}  // namespace KelvraMatch
