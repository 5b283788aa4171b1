// Start-up of the "login" scene against the real game server: registration, sign-in by hand and
// the automatic sign-in with remembered credentials, driven through the input path.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/core/Input.h"
#include "engine/core/Scenes.h"
#include "engine/io/CredentialStore.h"
#include "engine/io/Preferences.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Text.h"
#include "online/GameConfigData.h"
#include "player/SaveManager.h"
#include "common/LaunchOptions.h"
#include "scenes/SceneRegistry.h"
#include "support/LocalServer.h"
#include "support/TestEngine.h"
#include "tournament/TournamentManager.h"
#include "online/ConnectionErrorGUI.h"
#include "ui/MainMenuUI.h"

namespace KelvraMatch {
namespace {

// Drives the login scene with pointer and text events against a server started for each test, then
// checks the widgets as well as what Preferences, the credential store and SaveManager hold. SetUp
// opens the stores in the server's folder and redirects the server address before LoadMenu builds
// the scene. A test then either passes the opening pause and works the panels by hand, or stores
// credentials before LoadMenu and waits for the automatic sign-in. Replies are awaited with
// RunUntilOnline, while RunFor moves the virtual clock.
constexpr const char* kMenu = "LoginScene/MainMenu/";
constexpr const char* kLogin = "LoginScene/MainMenu/Parent/Login/";
constexpr const char* kRegister = "LoginScene/MainMenu/Parent/Register/";
constexpr const char* kMain = "LoginScene/MainMenu/Parent/ModeSelection/Main";

class LoginFlowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!kelvra::test::LocalServer::Available()) GTEST_SKIP() << "kelvra-server is not built";
    server_ = std::make_unique<kelvra::test::LocalServer>();
    ASSERT_TRUE(server_->Running()) << server_->Error();
    dataDir_ = server_->Folder() + "/player";
    std::filesystem::create_directories(dataDir_);
    kelvra::Preferences::Instance().Open(dataDir_);
    // Preferences is one instance for the whole process. The registration test needs a start
    // without a remembered user name, or the automatic sign-in would take over.
    kelvra::Preferences::Instance().DeleteAll();
    kelvra::CredentialStore::Instance().Open(dataDir_, /*trySecretService=*/false);
    savedUrl_ = LaunchOptions::Current().serverUrl;
    LaunchOptions::Current().serverUrl = server_->BaseUrl();
    // A sign-in with remembered credentials leaves this flag false, so a later test in the same
    // process needs it set again.
    MainMenuUI::loadUser = true;
    // PassOpeningPause waits for the configuration and the tournament list; values left from an
    // earlier test would end that wait before this scene had loaded anything.
    GameConfigData::config.reset();
    TournamentManager::Reset();
    SaveManager::ResetPlayerState();
    SaveManager::userName.clear();
  }
  void TearDown() override {
    // TearDown also runs after a skipped SetUp. server_ is then still null and the server address
    // was never changed, so there is nothing to put back.
    if (!server_) return;
    kelvra::Input::Reset();
    LaunchOptions::Current().serverUrl = savedUrl_;
  }

  void LoadMenu() {
    kelvra::Scenes::Register("login", BuildLoginScene);
    kelvra::Scenes::Load("login");
    engine.Step();
  }
  // Waits for the configuration and the tournament list, then lets the opening pause pass on the
  // virtual clock.
  void PassOpeningPause() {
    ASSERT_TRUE(engine.RunUntilOnline(
        [] { return TournamentManager::tournamentList.has_value() && GameConfigData::config != nullptr; }));
    // Just over the opening pause; the remembered-credentials test uses 2.4 seconds to stay just
    // inside it.
    engine.RunFor(2.6);
  }
  kelvra::Node* At(const std::string& path) { return engine.Root().Find(path); }
  // A path that finds no node gives false, the same as a hidden node.
  bool Shown(const std::string& path) {
    kelvra::Node* n = At(path);
    return n && n->ActiveInHierarchy();
  }
  bool WaitShown(const std::string& path) {
    return engine.RunUntilOnline([&] { return Shown(path); });
  }
  // Goes through the input queue instead of calling the button. The press gets a step of its own
  // before the release, and the centre is read once so that both land on the same point. A failed
  // ASSERT leaves only this helper, not the calling test.
  void Tap(const std::string& path) {
    ASSERT_TRUE(Shown(path)) << path;
    const kelvra::Vec2 at = At(path)->WorldRect().Center();
    kelvra::Input::PushPointerDown(at);
    engine.Step();
    kelvra::Input::PushPointerUp(at);
    engine.Frames(2);
  }
  // The tap gives the field the focus. The text is added to what the field already holds: "Ki"
  // followed by "ra" makes "Kira".
  void Type(const std::string& path, const std::string& text) {
    Tap(path);
    kelvra::Input::PushText(text);
    engine.Frames(2);
  }
  // The marker for a missing node or component differs from an empty string, so a wrong path
  // cannot pass for an empty label.
  std::string TextAt(const std::string& path) {
    kelvra::Node* n = At(path);
    auto* text = n ? n->GetComponent<kelvra::Text>() : nullptr;
    return text ? text->text() : "<no text>";
  }
  void AddAccount(const std::string& name, const std::string& password) {
    ASSERT_EQ(server_->RunCommand({"user", "add", "--username", name, "--email", name + "@gmail.com"},
                                  password + "\n"),
              0);
  }

  kelvra::test::TestEngine engine;
  std::unique_ptr<kelvra::test::LocalServer> server_;
  std::string dataDir_;
  std::string savedUrl_;
};

TEST_F(LoginFlowTest, NewPlayerRegistersSeesTheConfirmationAndIsSignedIn) {
  LoadMenu();
  PassOpeningPause();
  ASSERT_TRUE(Shown(std::string(kLogin) + "SignupButton"));
  Tap(std::string(kLogin) + "SignupButton");
  ASSERT_TRUE(Shown(std::string(kRegister) + "CreateButton"));

  // A rule broken: the warning says so and nothing is sent.
  Type(std::string(kRegister) + "Username", "Ki");
  Type(std::string(kRegister) + "Email", "kira@gmail.com");
  Type(std::string(kRegister) + "Password", "sunflower");
  Tap(std::string(kRegister) + "CreateButton");
  EXPECT_EQ(TextAt(std::string(kRegister) + "Warning"), "Username is too short!");

  Type(std::string(kRegister) + "Username", "ra");
  Tap(std::string(kRegister) + "CreateButton");
  ASSERT_TRUE(WaitShown(std::string(kMenu) + "RegisterConfirmation"));
  EXPECT_EQ(TextAt(std::string(kMenu) + "RegisterConfirmation/Frame/Text"),
            "Registration successful! You can sign in now.");
  EXPECT_FALSE(Shown(kRegister));
  // The new player is signed in with what was typed, and it is remembered as a typed sign-in is:
  // the name among the preferences, the password in the credential store only.
  ASSERT_TRUE(WaitShown(kMain));
  EXPECT_EQ(kelvra::CredentialStore::Instance().Get(SaveManager::PasswordKey()), "sunflower");
  EXPECT_FALSE(kelvra::Preferences::Instance().HasKey("password"));
  Tap(std::string(kMenu) + "RegisterConfirmation/Frame/Close");
  EXPECT_EQ(SaveManager::userName, "Kira");
  EXPECT_FALSE(SaveManager::userId.empty());
  EXPECT_EQ(TextAt(std::string(kMain) + "/PlayerName"), "Kira");
  EXPECT_EQ(kelvra::Preferences::Instance().GetString("username"), "Kira");
  EXPECT_FALSE(Shown(kLogin));
  EXPECT_FALSE(ConnectionErrorGUI::IsOpen());
  for (const auto& line : engine.log.Lines()) EXPECT_EQ(line.find("sunflower"), std::string::npos);
}

TEST_F(LoginFlowTest, RememberedCredentialsSignInAfterTheDelay) {
  AddAccount("Milo", "blueberry");
  kelvra::Preferences::Instance().SetString("username", "Milo");
  SaveManager::SavePassword("blueberry");
  LoadMenu();
  ASSERT_TRUE(engine.RunUntilOnline([] { return TournamentManager::tournamentList.has_value(); }));
  // Stops shortly before the pause ends, so the empty user name below shows that the delay holds
  // back the sign-in. WaitShown then runs on past it.
  engine.RunFor(2.4);
  EXPECT_TRUE(SaveManager::userName.empty());  // nothing is sent before the pause has passed
  EXPECT_FALSE(Shown(kLogin));
  ASSERT_TRUE(WaitShown(kMain));
  EXPECT_FALSE(Shown(kLogin));
  EXPECT_EQ(SaveManager::userName, "Milo");
  EXPECT_FALSE(MainMenuUI::loadUser);
}

TEST_F(LoginFlowTest, WrongRememberedPasswordShowsTheServersMessage) {
  AddAccount("Nora", "raspberry");
  kelvra::Preferences::Instance().SetString("username", "Nora");
  SaveManager::SavePassword("strawberry");
  LoadMenu();
  ASSERT_TRUE(WaitShown(std::string(kLogin) + "WrongInput"));
  // The label can be visible before it has its text, so the wait goes on until there is something
  // to compare.
  ASSERT_TRUE(engine.RunUntilOnline(
      [&] { return !TextAt(std::string(kLogin) + "WrongInput").empty(); }));
  EXPECT_EQ(TextAt(std::string(kLogin) + "WrongInput"), "Wrong username or password!");
  EXPECT_TRUE(Shown(std::string(kLogin) + "LoginButton"));
  EXPECT_FALSE(Shown(kMain));
  // The name is filled in; the player types the right password and is in.
  EXPECT_EQ(At(std::string(kLogin) + "Username")->GetComponent<kelvra::InputField>()->text(), "Nora");
  // Type adds to the field's content, so this sign-in succeeds only if the remembered "strawberry"
  // was not filled in along with the name.
  Type(std::string(kLogin) + "Password", "raspberry");
  Tap(std::string(kLogin) + "LoginButton");
  ASSERT_TRUE(WaitShown(kMain));
  EXPECT_EQ(SaveManager::userName, "Nora");
}

}  // namespace
}  // namespace KelvraMatch
