// The main menu's start-up and panels in the headless engine, against a scripted server.
#include <gtest/gtest.h>

#include "play/RunPlayback.h"

#include <atomic>
#include <cmath>
#include <filesystem>

#include "OnlineFixture.h"
#include "engine/app/ScriptPlayer.h"
#include "engine/core/Input.h"
#include "engine/core/Scenes.h"
#include "engine/gfx/Fonts.h"
#include "engine/io/CredentialStore.h"
#include "engine/io/Preferences.h"
#include "engine/ui/Button.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/ScrollList.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Text.h"
#include "online/GameConfigData.h"
#include "play/InitScript.h"
#include "player/SaveManager.h"
#include "scenes/SceneRegistry.h"
#include "tournament/TournamentManager.h"
#include "player/LifeManager.h"
#include "ui/ResourcesUI.h"
#include "ui/LeaderboardItem.h"
#include "ui/LogoutConfirmationUI.h"
#include "ui/MainMenuUI.h"
#include "ui/TournamentItem.h"
#include "common/DateTimes.h"

namespace KelvraMatch {
namespace {

using kelvra::ScriptedReply;

// A successful sign-in reply: status, message and player record, separated by bars. The record's
// first line, 3, ends up in SaveManager::userId and its last line, Zoe, in userName.
constexpr const char* kRecord = "true|Welcome|3\n01/01/2026 10:00:00\n0\n\n\nZoe";

// The text shown on a node or below it.
std::string TextOf(kelvra::Node& node) { return kelvra::ScriptContext::ReadText(node).value_or(""); }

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
    LaunchOptions::Current().debugLogin = false;
    GameConfigData::config.reset();
    std::filesystem::remove_all(dir_);
  }

  void LoadMenu() {
    kelvra::Scenes::Register("login", BuildLoginScene);
    kelvra::Scenes::Load("login");
    engine.Step();
  }
  MainMenuUI& Menu() { return MainMenuUI::Instance(); }
  bool Shown(kelvra::Node* n) { return n && n->ActiveInHierarchy(); }
  // The menu's panels and controls, by the paths the login scene gives them.
  kelvra::Node* At(const std::string& path) { return Menu().node().Find("Parent/" + path); }
  kelvra::Button* ButtonAt(kelvra::Node* base, const char* path) {
    return base->Find(path)->GetComponent<kelvra::Button>();
  }
  kelvra::Node* Login() { return At("Login"); }
  kelvra::Button* LoginButton() { return ButtonAt(Login(), "LoginButton"); }
  kelvra::Node* MainSelection() { return At("ModeSelection/Main"); }
  kelvra::Node* LeaderboardSelection() { return At("ModeSelection/Leaderboard"); }
  kelvra::Node* Screen() { return At("SelectTournament"); }
  kelvra::Node* Browser() { return At("SelectTournament/MainFrame/TournamentSelection"); }
  kelvra::Node* LeaderboardList() { return At("SelectTournament/MainFrame/LeaderboardList"); }
  kelvra::Button* SelectButton() { return ButtonAt(Browser(), "SelectButton"); }
  kelvra::Button* PageButton(const char* name) {
    return ButtonAt(Screen(), (std::string("MainFrame/PageSelection/") + name).c_str());
  }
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

  // Declared before the engine, so the server is created first and destroyed last and outlives
  // whatever the engine still runs.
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
  EXPECT_TRUE(Shown(At("Loading")));
  engine.RunFor(2.4);
  EXPECT_FALSE(Shown(Login()));
  engine.RunFor(0.2);
  EXPECT_TRUE(Shown(Login()));
  EXPECT_FALSE(Shown(At("Loading")));
  EXPECT_EQ(Requests("KelvraAPI.php"), 0u);
  EXPECT_FALSE(MainMenuUI::loadUser);
}

// A tournament list the server refuses leaves "Loading..." with its reason and two ways on: Retry
// asks again, Continue goes on to the sign-in without tournaments.
TEST_F(MainMenuTest, RefusedTournamentListOffersRetryAndContinue) {
  auto refusals = std::make_shared<std::atomic<int>>(2);
  server.SetHandler("/Game/KelvraMatch/Admin.php", [refusals](const kelvra::RecordedRequest&) {
    return ScriptedReply::Text(refusals->fetch_sub(1) > 0 ? "false#Down for maintenance" : "true#");
  });
  LoadMenu();
  Settle();
  kelvra::Node* problem = At("Loading/Problem");
  ASSERT_TRUE(Shown(problem));
  EXPECT_NE(TextOf(*problem->Find("Text")).find("Down for maintenance"), std::string::npos);
  ButtonAt(problem, "Retry")->Click();
  EXPECT_FALSE(Shown(problem));
  Settle();
  EXPECT_EQ(Requests("Admin.php"), 2u);
  ASSERT_TRUE(Shown(problem)) << "refused again";
  ButtonAt(problem, "Continue")->Click();
  engine.RunFor(2.6);
  EXPECT_TRUE(Shown(Login()));
  EXPECT_FALSE(TournamentManager::tournamentList.has_value());

  // After a logout the same: Retry now gets the list, and the sign-in panel follows.
  refusals->store(1);
  MainMenuUI::OnLogout();
  Settle();
  ASSERT_TRUE(Shown(problem));
  ButtonAt(problem, "Retry")->Click();
  Settle();
  EXPECT_FALSE(Shown(problem));
  EXPECT_TRUE(Shown(Login()));
  EXPECT_TRUE(TournamentManager::tournamentList.has_value());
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
  ASSERT_TRUE(engine.RunUntilOnline([&] { return Shown(MainSelection()); }));
  EXPECT_EQ(LastTo("KelvraAPI.php").Field("field"), "Zoe,secret");
  EXPECT_EQ(SaveManager::userName, "Zoe");
  EXPECT_EQ(SaveManager::userId, "3");
  EXPECT_FALSE(Shown(Login()));
}

// A remembered name without a password (the browser keeps none) signs in by the server's session;
// a session that is gone opens the panel with the name filled in and the server's text.
TEST_F(MainMenuTest, RememberedNameWithoutPasswordSignsInByTheSession) {
  struct Case {
    const char* name;
    const char* reply;
    bool signedIn;
  } cases[] = {
      {"session alive", kRecord, true},
      {"session gone", "false|Please sign in again.", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MainMenuUI::loadUser = true;
    TournamentManager::Reset();
    server.ClearRequests();
    kelvra::Preferences::Instance().SetString("username", "Zoe");
    server.Enqueue("/Game/KelvraMatch/KelvraAPI.php", ScriptedReply::Text(c.reply));
    LoadMenu();
    Settle();
    engine.RunFor(2.6);
    Settle();
    ASSERT_EQ(Requests("KelvraAPI.php"), 1u);
    const kelvra::RecordedRequest sent = LastTo("KelvraAPI.php");
    EXPECT_EQ(sent.Field("action"), "session");
    EXPECT_FALSE(sent.HasField("field"));  // no name, no password: the cookie speaks
    if (c.signedIn) {
      ASSERT_TRUE(engine.RunUntilOnline([&] { return Shown(MainSelection()); }));
      EXPECT_EQ(SaveManager::userName, "Zoe");
      EXPECT_EQ(SaveManager::userId, "3");
    } else {
      EXPECT_TRUE(Shown(Login()));
      EXPECT_EQ(WrongInput(), "Please sign in again.");
      EXPECT_EQ(Login()->Find("Username")->GetComponent<kelvra::InputField>()->text(), "Zoe");
      EXPECT_TRUE(LoginButton()->interactable);
    }
  }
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
    LoginButton()->Click();
    Settle();
    EXPECT_EQ(Requests("KelvraAPI.php"), c.reply ? 1u : 0u);
    EXPECT_EQ(WrongInput(), c.message);
    EXPECT_TRUE(Shown(Login()));
    EXPECT_TRUE(LoginButton()->interactable);
    EXPECT_FALSE(Shown(Login()->Find("Processing")));
  }
}

TEST_F(MainMenuTest, ReturnMovesToTheNextEmptyFieldThenSignsIn) {
  LoadMenu();
  Settle();
  engine.RunFor(2.6);
  auto* user = Login()->Find("Username")->GetComponent<kelvra::InputField>();
  auto* pwd = Login()->Find("Password")->GetComponent<kelvra::InputField>();
  // The keys go to the focused field. With the password still empty, the first Return moves the
  // focus there and sends nothing; with both filled, the second Return signs in.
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
  LoginButton()->Click();
  Settle();
  EXPECT_TRUE(ConnectionErrorGUI::IsOpen());
  EXPECT_FALSE(LoginButton()->interactable);
  EXPECT_TRUE(Shown(Login()->Find("Processing")));
  ConnectionErrorGUI::retry()->Click();
  ASSERT_TRUE(engine.RunUntilOnline([&] { return Shown(MainSelection()); }));
  EXPECT_EQ(Requests("KelvraAPI.php"), 2u);
  EXPECT_EQ(LastTo("KelvraAPI.php").Field("field"), "Zoe,pw");
  EXPECT_EQ(MainSelection()->Find("PlayerName")->GetComponent<kelvra::Text>()->text(), "Zoe");
}

TEST_F(MainMenuTest, RegistrationRefusalKeepsTheFormAndAnAcceptedOneSignsIn) {
  LoadMenu();
  Settle();
  engine.RunFor(2.6);
  Menu().ShowRegister();
  kelvra::Node* reg = At("Register");
  // Beneath the e-mail field: the mail providers an address may come from.
  for (const std::string& suffix : MainMenuUI::allowedEmail)
    EXPECT_NE(TextOf(*reg->Find("EmailHint")).find(suffix.substr(1)), std::string::npos) << suffix;
  Fill(reg, "Username", "zoe");
  Fill(reg, "Email", "zoe@gmail.com");
  Fill(reg, "Password", "12345");
  server.Enqueue("/Game/KelvraMatch/KelvraAPI.php", ScriptedReply::Text("false|Username is already taken!"));
  ButtonAt(At("Register"), "CreateButton")->Click();
  EXPECT_FALSE(ButtonAt(At("Register"), "CreateButton")->interactable);
  EXPECT_TRUE(kelvra::Preferences::Instance().HasKey("username"));
  Settle();
  EXPECT_EQ(LastTo("KelvraAPI.php").Field("field"), "zoe,zoe@gmail.com,12345");
  EXPECT_EQ(TextOf(*At("Register/Warning")), "Username is already taken!");
  EXPECT_TRUE(ButtonAt(At("Register"), "CreateButton")->interactable);
  EXPECT_TRUE(Shown(reg));
  EXPECT_FALSE(Shown(Menu().node().Find("RegisterConfirmation")));
  EXPECT_FALSE(kelvra::Preferences::Instance().HasKey("username"));
  EXPECT_EQ(kelvra::CredentialStore::Instance().Get(SaveManager::PasswordKey()), "12345");
  // The form keeps what was typed, so one field can be mended.
  EXPECT_EQ(reg->Find("Username")->GetComponent<kelvra::InputField>()->text(), "zoe");
  EXPECT_EQ(reg->Find("Email")->GetComponent<kelvra::InputField>()->text(), "zoe@gmail.com");

  // Accepted: the new player is signed in with what was typed, without typing it again.
  Fill(reg, "Username", "zoe2");
  server.Enqueue("/Game/KelvraMatch/KelvraAPI.php", ScriptedReply::Text("true|Registration successful!"));
  server.Enqueue("/Game/KelvraMatch/KelvraAPI.php", ScriptedReply::Text(kRecord));
  ButtonAt(At("Register"), "CreateButton")->Click();
  Settle();
  EXPECT_TRUE(Shown(Menu().node().Find("RegisterConfirmation")));
  EXPECT_EQ(LastTo("KelvraAPI.php").Field("action"), "login");
  EXPECT_EQ(LastTo("KelvraAPI.php").Field("field"), "zoe2,12345");
  ASSERT_TRUE(engine.RunUntilOnline([&] { return Shown(MainSelection()); }));
  EXPECT_EQ(kelvra::Preferences::Instance().GetString("username"), "zoe2");
}

TEST_F(MainMenuTest, LogoutForgetsTheNameReloadsTheListAndShowsTheSignIn) {
  kelvra::Preferences::Instance().SetString("username", "Zoe");
  SaveManager::SavePassword("secret");
  ScriptedReply signedIn = ScriptedReply::Text(kRecord);
  signedIn.headers.push_back({"Set-Cookie", "kelvra_session=s1; Path=/; HttpOnly"});
  server.Enqueue("/Game/KelvraMatch/KelvraAPI.php", signedIn);
  server.Enqueue("/Game/KelvraMatch/KelvraAPI.php", ScriptedReply::Text("true|Signed out."));
  LoadMenu();
  Settle();
  engine.RunFor(2.6);
  ASSERT_TRUE(engine.RunUntilOnline([&] { return Shown(MainSelection()); }));
  const std::size_t lists = Requests("Admin.php");
  MainSelection()->Find("Logout")->GetComponent<kelvra::Button>()->Click();
  kelvra::Node* confirm = Menu().node().Find("LogoutConfirmation");
  ASSERT_TRUE(Shown(confirm));
  confirm->Find("Frame/Yes")->GetComponent<kelvra::Button>()->Click();
  EXPECT_FALSE(Shown(confirm));
  EXPECT_FALSE(Shown(At("ModeSelection")));
  Settle();
  EXPECT_EQ(Requests("Admin.php"), lists + 1);
  EXPECT_TRUE(Shown(Login()));
  EXPECT_TRUE(LoginButton()->interactable);
  EXPECT_FALSE(kelvra::Preferences::Instance().HasKey("username"));
  EXPECT_EQ(kelvra::CredentialStore::Instance().Get(SaveManager::PasswordKey()), "secret");
  EXPECT_EQ(Login()->Find("Password")->GetComponent<kelvra::InputField>()->text(), "");
  // The name the remembered sign-in put into the panel is gone too, so typing it again does not
  // double it.
  EXPECT_EQ(Login()->Find("Username")->GetComponent<kelvra::InputField>()->text(), "");
  // The server was asked to end the session, with the session's cookie; the next sign-in
  // carries no cookie.
  const kelvra::RecordedRequest logout = LastTo("KelvraAPI.php");
  EXPECT_EQ(logout.Field("action"), "logout");
  EXPECT_NE(logout.Header("cookie").find("kelvra_session=s1"), std::string::npos);
  server.Enqueue("/Game/KelvraMatch/KelvraAPI.php", ScriptedReply::Text("false|Wrong username or password!"));
  Fill(Login(), "Username", "Zoe");
  Fill(Login(), "Password", "pw");
  LoginButton()->Click();
  Settle();
  EXPECT_EQ(LastTo("KelvraAPI.php").Field("action"), "login");
  EXPECT_EQ(LastTo("KelvraAPI.php").Header("cookie"), "");
}

// Signed out here even when the server cannot be told: no connection-problem window.
TEST_F(MainMenuTest, LogoutWithTheServerUnreachableStillSignsOut) {
  kelvra::Preferences::Instance().SetString("username", "Zoe");
  SaveManager::SavePassword("secret");
  server.Enqueue("/Game/KelvraMatch/KelvraAPI.php", ScriptedReply::Text(kRecord));
  server.Enqueue("/Game/KelvraMatch/KelvraAPI.php", ScriptedReply::Status(503));
  LoadMenu();
  Settle();
  engine.RunFor(2.6);
  ASSERT_TRUE(engine.RunUntilOnline([&] { return Shown(MainSelection()); }));
  LogoutConfirmationUI::Logout();
  Settle();
  EXPECT_EQ(LastTo("KelvraAPI.php").Field("action"), "logout");
  EXPECT_FALSE(ConnectionErrorGUI::IsOpen());
  EXPECT_TRUE(Shown(Login()));
  EXPECT_FALSE(kelvra::Preferences::Instance().HasKey("username"));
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
  // On the mode selection the back key asks first; back again closes the question.
  kelvra::Node* ask = Menu().node().Find("QuitConfirmation");
  ASSERT_NE(ask, nullptr);
  kelvra::Input::PushKey(kelvra::Key::Escape);
  engine.Frames(2);
  EXPECT_EQ(quits, 0);
  EXPECT_TRUE(Shown(ask));
  kelvra::Input::PushKey(kelvra::Key::Escape);
  engine.Frames(2);
  EXPECT_FALSE(Shown(ask));
  EXPECT_TRUE(Shown(MainSelection()));
  EXPECT_EQ(quits, 0);
  kelvra::Input::PushKey(kelvra::Key::Escape);
  engine.Frames(2);
  ask->Find("Frame/Quit")->GetComponent<kelvra::Button>()->Click();
  EXPECT_EQ(quits, 1);
}

TEST_F(MainMenuTest, CampaignSetsTheGameTypeAndLoadsTheGameScene) {
  std::string loaded;
  kelvra::Scenes::Register("game", [&loaded](kelvra::Node&) { loaded = "game"; });
  InitScript::SetGameType(GameType::Tournament);
  LoadMenu();
  MainMenuUI::OnLoadDataComplete();
  ButtonAt(MainSelection(), "Campaign")->Click();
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
  EXPECT_TRUE(Shown(MainSelection()));
  EXPECT_EQ(server.RequestCount(), 0u);
}


// ---- the tournament and leaderboard screen ------------------------------------------------------

// A tournament record line running from `fromHours` to `toHours` around now, as the server writes it.
std::string Record(const std::string& id, double fromHours, double toHours, int endLevel, int cost, int minLevel,
                   const std::string& available = "1") {
  const auto now = CurrentTime();
  auto at = [now](double hours) {
    return kelvra::TimeText::FormatUtc(now + std::chrono::seconds(static_cast<long long>(hours * 3600)));
  };
  return id + "|" + id + " Cup|" + at(fromHours) + "|" + at(toHours) + "|" + available + "||1|" +
         std::to_string(endLevel) + "|" + std::to_string(cost) + "|" + std::to_string(minLevel);
}

class TournamentScreenTest : public MainMenuTest {
 protected:
  // The mode selection of a signed-in player with `coins`, campaign level 2 and 3 tournament lives.
  void Open(const std::vector<std::string>& records, int coins = 100) {
    std::string list;
    for (const auto& r : records) list += r + "\n";
    TournamentManager::tournamentList.emplace();
    ASSERT_TRUE(TournamentManager::ApplyTournamentList(list));
    TournamentManager::init = true;
    MainMenuUI::loadUser = false;
    GameConfigData::FromJson(config_);
    SaveManager::userName = "Zoe";
    SaveManager::coin = coins;
    SaveManager::stars = std::map<std::string, std::int32_t>{{"1", 3}, {"2", 1}};
    SaveManager::lastSavedTournament = -10;
    LoadMenu();
    LifeManager::EnsureExists(engine.Root());
    LifeManager::SetLife(GameType::Tournament, 3);
    engine.Frames(3);
    ASSERT_TRUE(Shown(MainSelection()));
    server.ClearRequests();
  }
  kelvra::Node* Confirm() { return Screen()->Find("PlayTournamentConfirmation"); }
  ResourcesUI* TournamentBar() { return ResourcesUI::GetInstance(GameType::Tournament); }
  std::string TextAt(kelvra::Node* base, const char* path) {
    return TextOf(*base->Find(path));
  }
  std::string loaded;  // the scene loaded after the menu, if any
  void RegisterLevelScene() {
    kelvra::Scenes::Register("tournament", [this](kelvra::Node& root) {
      loaded = "tournament";
      root.AddChild("TournamentStub");
    });
  }
};

TEST_F(TournamentScreenTest, BrowserStepsThroughTheCardsAndShowsPlayByTheRules) {
  Open({Record("A", -1, 48, 5, 10, 0), Record("B", -1, 48, 5, 10, 0), Record("C", -1, 48, 5, 10, 0)});
  ButtonAt(MainSelection(), "Tournament")->Click();
  EXPECT_FALSE(Shown(At("ModeSelection")));
  EXPECT_TRUE(Shown(Browser()));
  // The tournament resources bar itself, with its shops, in place of the row of pieces.
  ASSERT_TRUE(TournamentBar());
  EXPECT_TRUE(TournamentBar()->IsShown());
  EXPECT_TRUE(Shown(TournamentBar()->node().Find("Bar/CoinGroup/CoinPanel/OpenCoinShop")));
  EXPECT_TRUE(Shown(TournamentBar()->node().Find("Bar/LifeGroup/LifePanel/OpenLifeShop")));
  EXPECT_FALSE(Shown(Menu().node().Find("Pieces")));
  EXPECT_EQ(TextAt(Browser(), "CampaignLevel"), "Your Campaign Level: 2");
  EXPECT_FALSE(ButtonAt(Browser(), "Prev")->interactable);
  for (int i = 0; i < 5; ++i) ButtonAt(Browser(), "Next")->Click();
  EXPECT_EQ(Menu().selectedTournamentIdx(), 2);
  EXPECT_EQ(TextAt(Browser()->Find("TournamentItem"), "Title"), "C Cup");
  EXPECT_FALSE(ButtonAt(Browser(), "Next")->interactable);
  EXPECT_TRUE(ButtonAt(Browser(), "Prev")->interactable);
  EXPECT_EQ(TextAt(Browser()->Find("SelectButton"), "Text"), "PLAY");

  // Where PLAY is missing or locked, the browser says why (and offers lives where they are missing);
  // the card says when a tournament is over, not started or closed.
  struct Case {
    const char* name;
    std::string record;
    int lives;
    int progress;
    bool shown, interactable;
    const char* reason;
    bool getLives;
    const char* status;
  } cases[] = {
      {"open", Record("T", -1, 48, 5, 10, 2), 3, 0, true, true, "", false, ""},
      {"finished", Record("T", -1, 48, 5, 10, 0), 3, 6, false, true, "You have finished this tournament.", false, ""},
      {"no tournament lives", Record("T", -1, 48, 5, 10, 0), 0, 0, false, true, "You have no tournament lives left.",
       true, ""},
      {"not started", Record("T", 1, 48, 5, 10, 0), 3, 0, false, true, "This tournament starts on ", false,
       "Not started yet"},
      {"ended", Record("T", -48, -1, 5, 10, 0), 3, 0, false, true, "This tournament has ended.", false, "Ended"},
      {"switched off", Record("T", -1, 48, 5, 10, 0, "0"), 3, 0, false, true, "This tournament is closed.", false,
       "Closed"},
      {"campaign level too low", Record("T", -1, 48, 5, 10, 3), 3, 0, true, false, "Reach campaign level 3 to enter.",
       false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(TournamentManager::ApplyTournamentList(c.record));
    (*TournamentManager::tournamentList)[0]->currentLevel = c.progress;
    LifeManager::SetLife(GameType::Tournament, c.lives);
    Menu().ShowTournamentSelection();
    EXPECT_EQ(Menu().selectedTournamentIdx(), 0);
    EXPECT_EQ(Shown(Browser()->Find("SelectButton")), c.shown);
    EXPECT_EQ(SelectButton()->interactable, c.interactable);
    EXPECT_EQ(TextAt(Browser(), "Reason").rfind(c.reason, 0), 0u) << TextAt(Browser(), "Reason");
    EXPECT_EQ(*c.reason == '\0', TextAt(Browser(), "Reason").empty());
    EXPECT_EQ(Shown(Browser()->Find("GetLives")), c.getLives);
    EXPECT_EQ(TextAt(Browser()->Find("TournamentItem"), "Status"), c.status);
  }

  // Out of lives: "Get lives" opens the tournament bar's life shop; bought lives bring PLAY back.
  ASSERT_TRUE(TournamentManager::ApplyTournamentList(Record("T", -1, 48, 5, 10, 0)));
  LifeManager::SetLife(GameType::Tournament, 0);
  Menu().ShowTournamentSelection();
  ButtonAt(Browser(), "GetLives")->Click();
  EXPECT_TRUE(TournamentBar()->IsAnyShopActive());
  LifeManager::AddLife(GameType::Tournament, 5, false);
  EXPECT_TRUE(Shown(Browser()->Find("SelectButton")));
  EXPECT_FALSE(Shown(Browser()->Find("GetLives")));
  TournamentBar()->ToggleLifeShop(false);

  // With no tournaments: no card, no select button, no arrows.
  ASSERT_TRUE(TournamentManager::ApplyTournamentList(""));
  Menu().ShowTournamentSelection();
  EXPECT_FALSE(Shown(Browser()->Find("TournamentItem")));
  EXPECT_FALSE(Shown(Browser()->Find("SelectButton")));
  EXPECT_FALSE(ButtonAt(Browser(), "Next")->interactable);
  EXPECT_FALSE(ButtonAt(Browser(), "Prev")->interactable);
}

// What the player sees after signing in: every label inside its box (a button's label inside the
// button's face), on the mode selection and on the tournament browser.
TEST_F(TournamentScreenTest, EveryLabelOfTheMenuFitsItsBox) {
  if (!kelvra::Fonts::Make().Available()) GTEST_SKIP() << "no fonts";
  Open({Record("A", -1, 48, 5, 10, 0)});
  EXPECT_EQ(kelvra::TextsOutOfTheirBoxes(engine.Root()), "");
  ButtonAt(MainSelection(), "Tournament")->Click();
  engine.Frames(2);
  EXPECT_EQ(kelvra::TextsOutOfTheirBoxes(engine.Root()), "");
}

TEST_F(TournamentScreenTest, EnteringAsksThenSpendsThenEntersAndOnlyThenChangesTheScene) {
  Open({Record("T1", -1, 2, 5, 30, 0)});
  RegisterLevelScene();
  std::atomic<bool> sceneBeforeSave{false};
  server.SetHandler("/Game/KelvraMatch/Tournament.php", [&](const kelvra::RecordedRequest& r) {
    if (r.Field("action") == "SaveTournament") sceneBeforeSave = !loaded.empty();
    return ScriptedReply::Text("true|ok");
  });
  server.SetHandler("/Game/KelvraMatch/Transaction.php",
                    [](const kelvra::RecordedRequest&) { return ScriptedReply::Text("true|Spent|70"); });
  ButtonAt(MainSelection(), "Tournament")->Click();
  SelectButton()->Click();
  ASSERT_TRUE(Shown(Confirm()));
  EXPECT_TRUE(Shown(Confirm()->Find("Yes")));
  EXPECT_FALSE(Shown(Confirm()->Find("YesNoCoin")));
  EXPECT_NE(TextAt(Confirm(), "Yes").find("30"), std::string::npos);
  ButtonAt(Confirm(), "Yes")->Click();
  ASSERT_TRUE(engine.RunUntilOnline([&] { return !loaded.empty(); }, 10));
  std::vector<std::string> calls;
  for (const auto& r : server.Requests())
    calls.push_back(r.path.substr(r.path.rfind('/') + 1) + " " + r.Field("action") + " " + r.Field("data") +
                    r.Field("field"));
  EXPECT_EQ(calls, (std::vector<std::string>{"Tournament.php IsAllowedPlayTournament Zoe,T1",
                                              "Transaction.php UseCoin Zoe,30,Tournament_T1",
                                              "Tournament.php SaveTournament Zoe,T1"}));
  EXPECT_FALSE(sceneBeforeSave);
  EXPECT_EQ(SaveManager::coin, 70);
  EXPECT_EQ(InitScript::currentGameType, GameType::Tournament);
  EXPECT_EQ(TournamentManager::selectedTourney->id, "T1");
  EXPECT_EQ(TournamentManager::currentTournamentLevel, 1);
}

// A free tournament has nothing to pay: no spend of no coins is sent (the server refuses one, and
// the entry ended on the coin shop), the player is entered at once.
TEST_F(TournamentScreenTest, AFreeTournamentIsEnteredWithoutASpend) {
  Open({Record("T0", -1, 2, 5, 0, 0)}, 0);
  RegisterLevelScene();
  server.SetHandler("/Game/KelvraMatch/Transaction.php",
                    [](const kelvra::RecordedRequest&) { return ScriptedReply::Text("false|Invalid amount"); });
  ButtonAt(MainSelection(), "Tournament")->Click();
  SelectButton()->Click();
  ButtonAt(Confirm(), "Yes")->Click();
  ASSERT_TRUE(engine.RunUntilOnline([&] { return !loaded.empty(); }, 10));
  EXPECT_EQ(Requests("Transaction.php"), 0u);
  EXPECT_EQ(LastTo("Tournament.php").Field("action"), "SaveTournament");
  EXPECT_EQ(TournamentManager::selectedTourney->id, "T0");
}

TEST_F(TournamentScreenTest, EntryWithoutACharge_TooFewCoins_AndARefusal) {
  struct Case {
    const char* name;
    int progress;
    int coins;
    const char* allowed;  // reply to IsAllowedPlayTournament
    std::size_t requests;
    const char* scene;
    const char* window;   // the window left open on the screen
  } cases[] = {
      {"already taking part", 2, 0, "true|ok", 0, "tournament", nullptr},
      {"too few coins", 0, 29, "true|ok", 0, "", nullptr},  // the tournament bar's coin shop
      {"refused", 0, 100, "false|The tournament is full", 1, "", "EntryMessage"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Open({Record("T1", -1, 2, 5, 30, 0)}, c.coins);
    RegisterLevelScene();
    loaded.clear();
    (*TournamentManager::tournamentList)[0]->currentLevel = c.progress;
    server.SetHandler("/Game/KelvraMatch/Tournament.php",
                      [&c](const kelvra::RecordedRequest&) { return ScriptedReply::Text(c.allowed); });
    ButtonAt(MainSelection(), "Tournament")->Click();
    SelectButton()->Click();
    ButtonAt(Confirm(), c.progress > 0 ? "YesNoCoin" : "Yes")->Click();
    Settle();
    EXPECT_EQ(server.RequestCount(), c.requests);
    EXPECT_EQ(loaded, c.scene);
    EXPECT_EQ(SaveManager::coin, c.coins);
    if (c.progress > 0) {
      EXPECT_EQ(TournamentManager::currentTournamentLevel, c.progress);
      continue;  // the menu is gone with its scene
    }
    EXPECT_FALSE(Shown(Confirm()));
    if (c.window) {
      EXPECT_TRUE(Shown(Screen()->Find(c.window)));
    } else {
      EXPECT_TRUE(ResourcesUI::GetInstance(GameType::Tournament)->node().Get("CoinShop").activeSelf());
    }
    if (std::string(c.name) == "refused") {
      EXPECT_EQ(TextAt(Screen(), "EntryMessage/Frame/Text"), "The tournament is full");
    }
  }
}

TEST_F(TournamentScreenTest, AnEntryLeftWithExitCanBeStartedAgain) {
  Open({Record("T1", -1, 2, 5, 30, 0)});
  server.SetHandler("/Game/KelvraMatch/Tournament.php",
                    [](const kelvra::RecordedRequest&) { return ScriptedReply::Status(500); });
  ButtonAt(MainSelection(), "Tournament")->Click();
  SelectButton()->Click();
  ButtonAt(Confirm(), "Yes")->Click();
  Settle();
  ASSERT_TRUE(ConnectionErrorGUI::IsOpen());
  ConnectionErrorGUI::exit()->Click();
  server.SetHandler("/Game/KelvraMatch/Tournament.php",
                    [](const kelvra::RecordedRequest&) { return ScriptedReply::Text("false|Not today"); });
  SelectButton()->Click();
  ButtonAt(Confirm(), "Yes")->Click();
  Settle();
  EXPECT_EQ(Requests("Tournament.php"), 2u);
  EXPECT_EQ(TextAt(Screen(), "EntryMessage/Frame/Text"), "Not today");
}

TEST_F(TournamentScreenTest, BackKeyWalksEveryScreenBackToTheMainSelectionThenQuits) {
  Open({Record("T1", -1, 48, 5, 10, 0)});
  int quits = 0;
  MainMenuUI::onQuit = [&] { ++quits; };
  auto back = [&] {
    kelvra::Input::PushKey(kelvra::Key::Escape);
    engine.Frames(2);
  };
  auto atMainSelection = [&] {
    return Shown(MainSelection()) && !Shown(LeaderboardSelection()) && !Shown(Screen()) &&
           Menu().selectTourMode() == SelectTourMode::Leaderboard;
  };
  server.SetDefaultReply(ScriptedReply::Text("true|#|1"));
  // The tournament browser, with its confirmation open: the window first, then the browser.
  ButtonAt(MainSelection(), "Tournament")->Click();
  SelectButton()->Click();
  back();
  EXPECT_FALSE(Shown(Confirm()));
  EXPECT_TRUE(Shown(Browser()));
  back();
  EXPECT_TRUE(atMainSelection());
  // The leaderboard menu, the campaign list, a tournament's list.
  ButtonAt(MainSelection(), "Leaderboard")->Click();
  ButtonAt(LeaderboardSelection(), "CampaignLeaderboard")->Click();
  Settle();
  back();
  EXPECT_TRUE(Shown(LeaderboardSelection()));
  EXPECT_FALSE(Shown(Screen()));
  ButtonAt(LeaderboardSelection(), "TourLeaderboard")->Click();
  SelectButton()->Click();
  Settle();
  EXPECT_TRUE(Shown(LeaderboardList()));
  back();
  EXPECT_TRUE(Shown(Browser()));
  back();
  EXPECT_TRUE(atMainSelection());
  ButtonAt(MainSelection(), "Leaderboard")->Click();
  back();
  EXPECT_TRUE(atMainSelection());
  EXPECT_EQ(quits, 0);
  back();  // the question first
  EXPECT_EQ(quits, 0);
  Menu().node().Find("QuitConfirmation/Frame/Quit")->GetComponent<kelvra::Button>()->Click();
  EXPECT_EQ(quits, 1);
}

TEST_F(TournamentScreenTest, ATappedRowShowsThatPlayersRecordedRun) {
  Open({Record("T1", -1, 48, 5, 10, 0)});
  std::string watched;
  kelvra::Scenes::Register("watch", [&watched](kelvra::Node&) {
    watched = RunPlayback::pending ? RunPlayback::pending->player + " " + RunPlayback::pending->run.playLog + " " +
                                         std::to_string(RunPlayback::pending->run.level) + " " +
                                         std::to_string(RunPlayback::pending->run.seed)
                                   : "nothing";
  });
  server.Enqueue("/Game/KelvraMatch/Campaign.php",
                 ScriptedReply::Text("true|ann#4#01/03/2026 10:00:00#0\nbob#9#01/03/2026 10:00:00#0|1"));
  ButtonAt(MainSelection(), "Leaderboard")->Click();
  ButtonAt(LeaderboardSelection(), "CampaignLeaderboard")->Click();
  Settle();
  auto row = [&](int i) {
    return LeaderboardList()->Find("Scroll View/Viewport/Content")->Child(static_cast<std::size_t>(i));
  };
  // A player without a run: the server says so.
  server.Enqueue("/Game/KelvraMatch/Campaign.php", ScriptedReply::Text("false|No recorded run for this player"));
  row(1)->GetComponent<kelvra::Button>()->Click();
  Settle();
  EXPECT_EQ(LastTo("Campaign.php").Field("action"), "GetCampaignRun");
  EXPECT_EQ(LastTo("Campaign.php").Field("data"), "ann");
  EXPECT_EQ(TextAt(Screen(), "EntryMessage/Frame/Text"), "No recorded run for this player");
  EXPECT_EQ(watched, "");
  // One with a run: it is shown in the scene "watch".
  server.Enqueue("/Game/KelvraMatch/Campaign.php", ScriptedReply::Text("true|K1;f64;c1400:000102|9,77"));
  row(0)->GetComponent<kelvra::Button>()->Click();
  Settle();
  EXPECT_EQ(LastTo("Campaign.php").Field("data"), "bob");
  EXPECT_EQ(watched, "bob K1;f64;c1400:000102 9 77");
}

TEST_F(TournamentScreenTest, LeaderboardPagesClampAndNumberTheirRowsFromOne) {
  Open({Record("T1", -1, 48, 5, 10, 0)});
  auto rows = [&] {
    std::vector<std::string> shown;
    for (const auto& child : LeaderboardList()->Find("Scroll View/Viewport/Content")->children())
      if (child->activeSelf())
        shown.push_back(TextOf(*child->Find("Number")) + " " +
                        TextOf(*child->Find("PlayerName")));
    return shown;
  };
  server.Enqueue("/Game/KelvraMatch/Campaign.php",
                 ScriptedReply::Text("true|ann#4#01/03/2026 10:00:00#0\nbob#9#01/03/2026 10:00:00#1\n"
                                     "cat#4#01/03/2026 09:00:00#0|3"));
  Menu().SetLeaderboardPage(5);
  ButtonAt(MainSelection(), "Leaderboard")->Click();
  ButtonAt(LeaderboardSelection(), "CampaignLeaderboard")->Click();
  EXPECT_FALSE(ButtonAt(Screen(), "MainFrame/Refresh")->interactable);
  Settle();
  EXPECT_EQ(LastTo("Campaign.php").Field("data"), "5");
  EXPECT_EQ(Menu().currentLeaderboardPage(), 3);  // brought into range by the reply
  EXPECT_FALSE(PageButton("NextPageButton")->interactable);
  EXPECT_TRUE(PageButton("PrevPageButton")->interactable);
  EXPECT_TRUE(ButtonAt(Screen(), "MainFrame/Refresh")->interactable);
  EXPECT_EQ(rows(), (std::vector<std::string>{"1 bob", "2 cat", "3 ann"}));

  // The page before: two rows and a trailing line break; the third row object is hidden.
  server.Enqueue("/Game/KelvraMatch/Campaign.php",
                 ScriptedReply::Text("true|dan#8#01/03/2026 10:00:00#0\neve#7#01/03/2026 10:00:00#0\n|3"));
  PageButton("PrevPageButton")->Click();
  Settle();
  EXPECT_EQ(LastTo("Campaign.php").Field("data"), "2");
  EXPECT_EQ(TextAt(Screen()->Find("MainFrame/PageSelection"), "Page"), "2");
  EXPECT_EQ(rows(), (std::vector<std::string>{"1 dan", "2 eve"}));
  EXPECT_TRUE(PageButton("NextPageButton")->interactable);

  // A refused page leaves the list as it was; only Refresh comes back.
  server.Enqueue("/Game/KelvraMatch/Campaign.php", ScriptedReply::Text("false|busy"));
  PageButton("NextPageButton")->Click();
  Settle();
  EXPECT_FALSE(PageButton("NextPageButton")->interactable);
  EXPECT_TRUE(ButtonAt(Screen(), "MainFrame/Refresh")->interactable);

  // A tournament's leaderboard: the browser in Leaderboard mode, then its page.
  kelvra::Input::PushKey(kelvra::Key::Escape);
  engine.Frames(2);
  ASSERT_TRUE(Shown(LeaderboardSelection()));
  ButtonAt(LeaderboardSelection(), "TourLeaderboard")->Click();
  EXPECT_EQ(TextAt(Browser()->Find("SelectButton"), "Text"), "Ok");
  EXPECT_FALSE(TournamentBar()->IsShown());
  server.SetHandler("/Game/KelvraMatch/Admin.php", [](const kelvra::RecordedRequest&) {
    return ScriptedReply::Text("true#m1|BotNora|3|T1|01/03/2026 10:00:00|1\nm2|ann|5|T1|01/03/2026 10:00:00|0#4");
  });
  SelectButton()->Click();
  Settle();
  EXPECT_EQ(LastTo("Admin.php").Field("data"), "T1,3");
  EXPECT_EQ(TextAt(Screen(), "MainFrame/TitleFrame/Title"), "T1 Cup");
  EXPECT_EQ(rows(), (std::vector<std::string>{"1 ann", "2 BotNora"}));
  // Back: the browser again, with the list cleared.
  kelvra::Input::PushKey(kelvra::Key::Escape);
  engine.Frames(2);
  EXPECT_TRUE(Shown(Browser()));
  EXPECT_TRUE(rows().empty());
}

// A page longer than the list shows: whole rows at rest, the player's own row marked, the wheel
// and the arrows moving by whole rows through it (then on to the server's next page), and every
// new list starting at its top.
TEST_F(TournamentScreenTest, LongPagesScrollByWholeRowsAndMarkThePlayersRow) {
  Open({Record("T1", -1, 48, 5, 10, 0)});
  std::string page;
  for (int i = 0; i < 20; ++i)
    page += (i == 8 ? std::string("Zoe") : "p" + std::to_string(i)) + "#" + std::to_string(40 - i) + "#01/03/2026 10:00:00#0\n";
  server.SetHandler("/Game/KelvraMatch/Campaign.php",
                    [page](const kelvra::RecordedRequest&) { return ScriptedReply::Text("true|" + page + "|2"); });
  ButtonAt(MainSelection(), "Leaderboard")->Click();
  ButtonAt(LeaderboardSelection(), "CampaignLeaderboard")->Click();
  Settle();
  kelvra::Node* content = LeaderboardList()->Find("Scroll View/Viewport/Content");
  auto* list = LeaderboardList()->Find("Scroll View/Viewport")->GetComponent<kelvra::ScrollList>();
  ASSERT_EQ(content->ChildCount(), 20u);
  for (std::size_t i = 0; i < 20; ++i)
    EXPECT_EQ(content->Child(i)->GetComponent<LeaderboardItem>()->isMine(), i == 8) << i;

  // Whole rows fit the view, so none rests cut in half, wherever the list stops.
  const float pitch = list->itemStepPx;
  ASSERT_GT(pitch, 0);
  EXPECT_NEAR(std::fmod(list->MaxScroll(), pitch), 0, 0.01);
  EXPECT_NEAR(std::fmod(list->PageStep(), pitch), 0, 0.01);
  EXPECT_LE(list->PageStep(), list->node().size().y);

  // The wheel over the rows moves the list by one row.
  kelvra::EventSystem::PushWheel(list->node().WorldRect().Center(), 1);
  engine.Frames(2);
  EXPECT_FLOAT_EQ(list->scrollOffset(), pitch);

  // The arrows: the rest of this page a view at a time, then the server's next page.
  list->ScrollToTop();
  engine.Frames(1);
  EXPECT_FALSE(PageButton("PrevPageButton")->interactable);
  PageButton("NextPageButton")->Click();
  EXPECT_FLOAT_EQ(list->scrollOffset(), list->PageStep());
  engine.Frames(1);
  EXPECT_TRUE(PageButton("PrevPageButton")->interactable);
  while (list->scrollOffset() < list->MaxScroll()) PageButton("NextPageButton")->Click();
  EXPECT_EQ(Requests("Campaign.php"), 1u);
  PageButton("NextPageButton")->Click();
  Settle();
  EXPECT_EQ(LastTo("Campaign.php").Field("data"), "2");
  EXPECT_EQ(list->scrollOffset(), 0) << "a new page starts at its top";

  // Another leaderboard after a scrolled one starts at its top too.
  list->SetScrollOffset(3 * pitch);
  kelvra::Input::PushKey(kelvra::Key::Escape);
  engine.Frames(2);
  ButtonAt(LeaderboardSelection(), "CampaignLeaderboard")->Click();
  Settle();
  EXPECT_EQ(list->scrollOffset(), 0);
}

#ifndef NDEBUG
TEST_F(MainMenuTest, DebugSignInSendsNoRequest) {
  LoadMenu();
  Settle();
  engine.RunFor(2.6);
  server.ClearRequests();
  LaunchOptions::Current().debugLogin = true;
  Menu().Login("", "");
  EXPECT_EQ(SaveManager::userId, "1");
  EXPECT_EQ(Requests("KelvraAPI.php"), 0u);
}
#endif

}  // namespace
}  // namespace KelvraMatch
