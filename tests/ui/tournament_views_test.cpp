// The tournament card's texts and countdown, the tournament scene's own start, its complete
// window and the ways back from both level scenes, on a virtual clock.
#include <gtest/gtest.h>

#include "board/LevelData.h"
#include "common/Sha256.h"

#include <chrono>
#include <optional>
#include <ctime>
#include <cstdlib>
#include <cmath>
#include <string>

#include "board/LevelManager.h"
#include "common/DateTimes.h"
#include "common/LaunchOptions.h"
#include "engine/core/Input.h"
#include "engine/core/Scenes.h"
#include "engine/io/HttpClient.h"
#include "engine/io/Preferences.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "play/InitScript.h"
#include "play/LevelWindows.h"
#include "play/TournamentCompleteUI.h"
#include "player/SaveManager.h"
#include "scenes/SceneRegistry.h"
#include "support/ScriptedHttpServer.h"
#include "support/TestEngine.h"
#include "tournament/TournamentManager.h"
#include "ui/TournamentItem.h"

namespace KelvraMatch {
namespace {

using kelvra::Node;
using kelvra::test::TestEngine;

kelvra::DateTime Hence(double hours) { return CurrentTime() + std::chrono::seconds(static_cast<long long>(hours * 3600)); }
// A time as the card shows it (the player's zone), and as the server writes it (UTC).
std::string At(double hours) { return kelvra::TimeText::Format(Hence(hours)); }
std::string OnTheWire(double hours) { return kelvra::TimeText::FormatUtc(Hence(hours)); }

TourneyData Tourney(double fromHours, double toHours, int endLevel = 5) {
  return TourneyData("T1|Dash|" + OnTheWire(fromHours) + "|" + OnTheWire(toHours) + "|1||1|" +
                     std::to_string(endLevel) + "|10|0");
}

// The device's time zone for as long as it lives (POSIX form: "XKT-14" is UTC+14).
struct ZoneForTest {
  explicit ZoneForTest(const char* tz) {
    if (const char* old = std::getenv("TZ")) saved = old;
    ::setenv("TZ", tz, 1);
    ::tzset();
  }
  ~ZoneForTest() {
    if (saved) ::setenv("TZ", saved->c_str(), 1);
    else ::unsetenv("TZ");
    ::tzset();
  }
  std::optional<std::string> saved;
};

std::string TextOf(Node& n) { return n.GetComponent<kelvra::Text>()->text(); }

struct Card {
  TestEngine te;
  Node& node = te.Root().AddChild("TournamentItem");
  TournamentItem* item = nullptr;
  Card() {
    for (const char* name : {"Title", "MinLevel", "Progress", "Status"}) node.AddChild(name).AddComponent<kelvra::Text>("");
    Node& longParent = node.AddChild("LongDuration");
    for (const char* name : {"StartDate", "EndDate"}) longParent.AddChild(name).AddComponent<kelvra::Text>("");
    Node& shortParent = node.AddChild("ShortDuration");
    for (const char* name : {"EndTime", "Caption"}) shortParent.AddChild(name).AddComponent<kelvra::Text>("");
    item = &node.AddComponent<TournamentItem>();
    te.Step();
  }
  std::string EndTime() { return TextOf(*node.Find("ShortDuration/EndTime")); }
  bool Long() { return node.Find("LongDuration")->activeSelf(); }
  bool Short() { return node.Find("ShortDuration")->activeSelf(); }
};

TEST(TournamentItem, CardTextsAndDurationParts) {
  Card card;
  TourneyData t = Tourney(-1, 47);
  t.minCampaignLevel = 4;
  card.item->Init(t);
  EXPECT_EQ(TextOf(*card.node.Find("Title")), "Dash");
  EXPECT_EQ(TextOf(*card.node.Find("MinLevel")), "Min Campaign Level: 4");
  EXPECT_EQ(TextOf(*card.node.Find("LongDuration/StartDate")), At(-1));
  EXPECT_TRUE(card.Long());
  EXPECT_FALSE(card.Short());
  EXPECT_FALSE(card.node.Find("Progress")->activeSelf());  // not entered

  // The end level is 5, so level 3 is still in progress, while 6 is past the last level and reads
  // as finished. Init is called again on the same card, so it must also bring back the Progress
  // node hidden above.
  struct Case {
    int currentLevel;
    const char* progress;
  } progress[] = {{3, "Level 3"}, {6, "Finished"}};
  for (const Case& c : progress) {
    t.currentLevel = c.currentLevel;
    card.item->Init(t);
    EXPECT_TRUE(card.node.Find("Progress")->activeSelf());
    EXPECT_EQ(TextOf(*card.node.Find("Progress")), c.progress);
  }

  // Exactly a day long counts as long.
  card.item->Init(Tourney(-1, 23));
  EXPECT_TRUE(card.Long());
  EXPECT_FALSE(card.Short());
}

// The server writes UTC and the card shows the player's zone: a player 14 hours ahead of UTC sees
// the same instants as everyone (a cup with 10 hours left read as local time was over for them).
TEST(TournamentItem, ServerTimesAreTheSameInstantsInEveryZone) {
  ZoneForTest zone("XKT-14");
  Card card;
  const TourneyData t = Tourney(-1, 10);
  ASSERT_NE(At(10), OnTheWire(10)) << "the zone is not UTC";
  EXPECT_NEAR(SecondsBetween(CurrentTime(), t.endDate), 10 * 3600, 1);
  EXPECT_TRUE(t.CanBePlayed());
  card.item->Init(t);
  EXPECT_NE(card.EndTime().find("09:59:"), std::string::npos) << card.EndTime();
  EXPECT_EQ(TextOf(*card.node.Find("LongDuration/StartDate")), At(-1));
}

// Dates at the ends of what the time text holds: 1900 (also what an unreadable date reads as) to
// 2200 lie further apart than the clock's nanoseconds reach, and an end in 9999 lies past what the
// clock holds at all (it read as unreadable, so as 1900: the cup had ended). The card still sees a
// long tournament that has not ended.
TEST(TournamentItem, DatesCenturiesApartDoNotOverflow) {
  for (const char* dates : {"01/01/1900 00:00:00|31/12/2200 23:59:59", "01/01/1900 00:00:00|31/12/9999 23:59:59",
                            "01/01/0001 00:00:00|29/02/9996 12:00:00"}) {
    SCOPED_TRACE(dates);
    Card card;
    const TourneyData t(std::string("T1|Far|") + dates + "|1||1|5|10|0");
    EXPECT_GT(SecondsBetween(t.startDate, t.endDate), 300 * 365.0 * 86400);
    EXPECT_GT(SecondsBetween(CurrentTime(), t.endDate), 0);
    card.item->Init(t);
    EXPECT_TRUE(card.Long());
    EXPECT_FALSE(card.Short());
    EXPECT_TRUE(t.CanBePlayed());
    EXPECT_EQ(TextOf(*card.node.Find("Status")), "");
  }
}

TEST(TournamentItem, ShortTournamentCountsDownOnceASecondAndEnds) {
  Card card;
  // Two hours, starting tomorrow: its start, and no countdown.
  card.item->Init(Tourney(24, 26));
  EXPECT_TRUE(card.Short());
  EXPECT_EQ(card.EndTime(), "Start on\n" + At(24));
  EXPECT_FALSE(card.item->isCountingShortDuration);

  // Half an hour before its end (steps of a quarter second add up exactly).
  auto seconds = [](const std::string& hms) {
    return std::stoi(hms.substr(0, 2)) * 3600 + std::stoi(hms.substr(3, 2)) * 60 + std::stoi(hms.substr(6, 2));
  };
  card.item->Init(Tourney(-1.5, 0.5));
  const std::string start = card.EndTime();
  EXPECT_NEAR(seconds(start), 1800, 1);
  EXPECT_TRUE(card.item->isCountingShortDuration);
  card.te.RunFor(0.75, 0.25);
  EXPECT_EQ(card.EndTime(), start);
  card.te.RunFor(0.25, 0.25);
  EXPECT_EQ(seconds(card.EndTime()), seconds(start) - 1);
  card.te.RunFor(1800, 0.25);
  EXPECT_EQ(card.EndTime(), "Tournament\nis over");
  EXPECT_FALSE(card.item->isCountingShortDuration);
  EXPECT_EQ(TextOf(*card.node.Find("Status")), "Ended");
}

// Frames of a calm screen (12 a second) do not fall on the second: the countdown still shows
// the whole seconds left in every frame, so it neither lags nor skips one.
TEST(TournamentItem, CountdownKeepsToTheClockAtTheCalmFrameRate) {
  Card card;
  const TourneyData t = Tourney(-1.5, 0.5);
  card.item->Init(t);
  int mismatches = 0;
  for (int frame = 0; frame < 12 * 30; ++frame) {
    card.te.Step(1.0 / 12.0);
    const std::string text = card.EndTime();
    const int shown = std::stoi(text.substr(0, 2)) * 3600 + std::stoi(text.substr(3, 2)) * 60 + std::stoi(text.substr(6, 2));
    mismatches += shown != static_cast<int>(std::floor(SecondsBetween(CurrentTime(), t.endDate)));
  }
  EXPECT_EQ(mismatches, 0);
}

// ---- the tournament scene -----------------------------------------------------------------------

class TournamentSceneTest : public ::testing::Test {
 protected:
  TestEngine te{3};
  kelvra::ScriptedHttpServer server;
  std::string loaded;  // "login" once the main menu has been loaded
  // Read while the fixture is constructed, before SetUp points the options at the scripted server,
  // so TearDown can put the old address back.
  std::string savedUrl = LaunchOptions::Current().serverUrl;

  void SetUp() override {
    kelvra::Preferences::Instance().DeleteAll();
    kelvra::Input::Reset();
    LaunchOptions::Current().serverUrl = server.BaseUrl();
    server.SetDate("");
    // A level starts with the server's attempt at it.
    server.SetHandler("/Game/KelvraMatch/Tournament.php", [](const kelvra::RecordedRequest& r) {
      return kelvra::ScriptedReply::Text(r.Field("action") == "StartTournamentLevel" ? "true|t1|4242" : "true|ok");
    });
    server.SetHandler("/Game/KelvraMatch/Admin.php", [](const kelvra::RecordedRequest& r) {
      return kelvra::ScriptedReply::Text(r.Field("action") == "GetPlayerRank" ? "true#2#7" : "true#");
    });
    kelvra::Scenes::Register("login", [this](Node& root) {
      loaded = "login";
      root.AddChild("MenuStub");
    });
    kelvra::Scenes::Register("game", BuildGameScene);
    kelvra::Scenes::Register("tournament", BuildTournamentScene);
    TournamentManager::Reset();
    SaveManager::userName = "ann";
    SaveManager::lastSavedTournament = -10;
  }
  void TearDown() override {
    LaunchOptions::Current().serverUrl = savedUrl;
    LaunchOptions::Current().tournamentLevel.reset();
    TournamentManager::Reset();
    SaveManager::userName.clear();
    InitScript::SetGameType(GameType::Campaign);
    kelvra::Input::Reset();
  }

  // The tournament T1 entered at `level`, ending in `hoursLeft`, and its scene loaded.
  void Enter(int level, double hoursLeft = 2, int endLevel = 5) {
    TournamentManager::tournamentList.emplace();
    TournamentManager::tournamentList->push_back(std::make_shared<TourneyData>(Tourney(-1, hoursLeft, endLevel)));
    (*TournamentManager::tournamentList)[0]->currentLevel = level;
    TournamentManager::SetSelectedTourney(0);
    InitScript::SetGameType(GameType::Tournament);
    kelvra::Scenes::Load("tournament");
    te.Step();
  }
  LevelManager& Level() { return LevelManager::Instance(); }
  void WinLevel() {
    ASSERT_TRUE(te.RunUntilOnline([&] { return Level().gameStatus() == GameState::Playing; }));
    Level().SetGameStatus(GameState::Win);
    te.Step();
  }
  Node& Window() { return *te.Root().Find("**/CanvasGlobal/MenuTourComplete"); }
  std::string Title() { return TextOf(*Window().Find("Image/Title")); }
  bool NextShown() { return Window().Find("Image/Next")->activeSelf(); }
  void Click(Node& n, const char* path) { n.Find(path)->GetComponent<kelvra::Button>()->Click(); }
  // The progress save's data; a lives save may be in flight beside it, so not the last request.
  std::string SaveData() {
    for (const auto& r : server.Requests())
      if (r.Field("action") == "SaveTournament") return r.Field("data");
    return "";
  }
  std::size_t Saves() {
    std::size_t n = 0;
    for (const auto& r : server.Requests()) n += r.Field("action") == "SaveTournament";
    return n;
  }
};

TEST_F(TournamentSceneTest, LevelStartsByItselfOneFrameAfterTheSceneWithoutAMap) {
  Enter(2);
  EXPECT_EQ(Level().gameStatus(), GameState::Map);
  te.Step();
  // It asks the server for an attempt at it, and starts with it.
  ASSERT_TRUE(te.RunUntilOnline([&] { return Level().gameStatus() == GameState::PrepareGame; }));
  std::string opened;
  for (const auto& r : server.Requests())
    if (r.Field("action") == "StartTournamentLevel") opened = r.Field("data");
  EXPECT_EQ(opened, "ann,T1,2," + Sha256Hex(*ReadTextResource("Tournament/2")));
  EXPECT_EQ(Level().dealtSeed(), 4242u);
  EXPECT_EQ(Level().currentLevel(), 2);
  EXPECT_EQ(te.Root().Find("**/LevelsMap"), nullptr);
  EXPECT_FALSE(LevelWindows::IsOpen("MenuPlay"));
}

TEST_F(TournamentSceneTest, WinSavesProgressAndNextStartsTheSavedLevel) {
  Enter(1);
  WinLevel();
  ASSERT_TRUE(Window().activeSelf());
  EXPECT_EQ(Title(), "LEVEL 1\nCOMPLETED");
  EXPECT_TRUE(NextShown());
  ASSERT_TRUE(te.RunUntilOnline([] { return TournamentManager::currentTournamentLevel == 2; }, 10));
  // The won level goes with its attempt, score and play log.
  EXPECT_EQ(SaveData(), "ann,T1,t1," + std::to_string(Level().score()));
  for (const auto& r : server.Requests())
    if (r.Field("action") == "SaveTournament") EXPECT_EQ(r.Field("log"), Level().playLog().Text());
  EXPECT_EQ(TournamentManager::selectedTourney->currentLevel, 2);
  // Once the win is in, the window says where the player stands, as the server ranks it.
  ASSERT_TRUE(te.RunUntilOnline([&] { return !TextOf(*Window().Find("Image/Rank")).empty(); }, 10));
  EXPECT_EQ(TextOf(*Window().Find("Image/Rank")), "Rank 2 of 7");
  for (const auto& r : server.Requests())
    if (r.Field("action") == "GetPlayerRank") EXPECT_EQ(r.Field("data"), "T1,ann");
  Click(Window(), "Image/Next");
  EXPECT_FALSE(Window().activeSelf());
  ASSERT_TRUE(te.RunUntilOnline([&] { return Level().gameStatus() == GameState::PrepareGame; }));
  EXPECT_EQ(Level().currentLevel(), 2);
  EXPECT_EQ(Saves(), 1u);
}

TEST_F(TournamentSceneTest, DevelopmentStartGoesOnToTheNextLevel) {
  SaveManager::userName.clear();  // nobody signs in for a development start
  LaunchOptions::Current().tournamentLevel = 1;
  kelvra::Scenes::Load("game");
  te.Frames(2);
  WinLevel();
  EXPECT_EQ(Title(), "LEVEL 1\nCOMPLETED");
  Click(Window(), "Image/Next");
  EXPECT_EQ(Level().currentLevel(), 2);
  EXPECT_EQ(Saves(), 0u);
}

TEST_F(TournamentSceneTest, LastLevelFinishesAndAnEndedTournamentIsOver) {
  // Level 5 is also the default end level, so winning it leaves no next level to offer.
  Enter(5);
  WinLevel();
  EXPECT_EQ(Title(), "FINISHED!");
  EXPECT_FALSE(NextShown());
  EXPECT_TRUE(Window().Find("Image/Finished")->activeSelf());
  // Lets the requests from the win finish first, so that no late reply arrives while the progress
  // is rewritten below.
  ASSERT_TRUE(te.RunUntilOnline([] { return kelvra::HttpClient::Instance().InFlight() == 0; }));

  // The tournament ended while its level was played.
  TournamentManager::selectedTourney->endDate = CurrentTime() - std::chrono::seconds(1);
  // Hiding and showing the window makes it work out its texts again. Level 3 lies below the end
  // level of 5, so the new title can only come from the end date that has passed.
  Window().SetActive(false);
  TournamentManager::currentTournamentLevel = 3;
  Window().SetActive(true);
  EXPECT_EQ(Title(), "Tournament\nIs Over");
  EXPECT_FALSE(NextShown());
  const GameState before = Level().gameStatus();
  // Called directly because the Next button is hidden; even then an ended tournament must not
  // start a level.
  Window().GetComponent<TournamentCompleteUI>()->NextLevel();  // does nothing
  EXPECT_EQ(Level().gameStatus(), before);
  Click(Window(), "Image/MainMenu");
  te.Step();
  EXPECT_EQ(loaded, "login");
}

TEST_F(TournamentSceneTest, BothLevelScenesHaveTheirWayBackToTheMainMenu) {
  // Tournament: the pause window's way back.
  Enter(1);
  ASSERT_TRUE(te.RunUntilOnline([&] { return Level().gameStatus() == GameState::Playing; }));
  kelvra::Input::PushKey(kelvra::Key::Escape);
  te.Frames(2);
  ASSERT_TRUE(LevelWindows::IsOpen("MenuPause"));
  Click(*te.Root().Find("**/CanvasGlobal/MenuPause"), "Image/Close");
  te.Frames(2);
  // Leaving warns first what it costs: the tournament life this level took.
  ASSERT_TRUE(LevelWindows::IsOpen("MenuLeave"));
  EXPECT_EQ(loaded, "");
  EXPECT_EQ(te.Root().Find("**/MenuLeave/Image/Text")->GetComponent<kelvra::Text>()->text(),
            "You will lose a tournament life.");
  Click(*te.Root().Find("**/CanvasGlobal/MenuLeave"), "Image/Leave");
  te.Frames(2);
  EXPECT_EQ(loaded, "login");

  // Campaign: the map's Menu button, and the back key on the map.
  for (const bool key : {false, true}) {
    SCOPED_TRACE(key ? "back key" : "Menu button");
    loaded.clear();
    InitScript::SetGameType(GameType::Campaign);
    kelvra::Scenes::Load("game");
    te.Frames(2);
    ASSERT_EQ(Level().gameStatus(), GameState::Map);
    if (key) {
      kelvra::Input::PushKey(kelvra::Key::Escape);
    } else {
      Click(*te.Root().Find("**/LevelsMap"), "MainMenu");
    }
    te.Frames(2);
    EXPECT_EQ(loaded, "login");
  }
}

}  // namespace
}  // namespace KelvraMatch
