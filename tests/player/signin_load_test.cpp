// The sign-in load: player row, tournament progress and lives, and the ways on when a step fails.
#include <gtest/gtest.h>

#include "engine/ui/Button.h"
#include "player/PlayerWorld.h"
#include "player/SkillItem.h"
#include "online/ConnectionErrorGUI.h"

namespace KelvraMatch {
namespace {

using kelvra::RecordedRequest;
using kelvra::ScriptedReply;
using test::PlayerWorld;

// The progress reply refers to T2 by its id, and T2 is the second line, so its level is later read
// at index 1.
constexpr const char* kList =
    "T1|One|01/01/2026 00:00:00|01/01/2027 00:00:00|1||1|20|10|2\n"
    "T2|Two|01/01/2026 00:00:00|01/01/2027 00:00:00|1||21|40|0|0\n";

// A marker that is never sent as text: Reply turns it into a dropped connection, so a transport
// failure fits in the same string fields as an ordinary answer.
constexpr const char* kDrop = "<connection dropped>";

// Scripted replies for the three steps; each can be replaced by a test.
struct SignInServer {
  // The handlers capture this and read the reply fields when a request arrives. A test can
  // therefore swap a reply between two requests, but the object has to stay in place for as long
  // as the server may call it.
  explicit SignInServer(PlayerWorld& w) : world(w) {
    world.server.SetHandler("/Game/KelvraMatch/BasicQuery.php", [this](const RecordedRequest& r) {
      const std::string sql = r.Field("sqlCommand");
      // Only the row read gets the scripted row. Other statements are saves, and empty text is the
      // answer that counts as success for them.
      if (sql.rfind("SELECT", 0) == 0) return Reply(rowReply);
      return ScriptedReply::Text("");
    });
    world.server.SetHandler("/Game/KelvraMatch/Tournament.php", [this](const RecordedRequest& r) {
      const std::string action = r.Field("action");
      if (action == "GetTournamentData") return Reply(progressReply);
      if (action == "GetTournamentLifes") return Reply(lifesReply);
      return ScriptedReply::Text("true|ok");
    });
    // The list has to be known before the load, because the progress step sets the level on a
    // tournament that is already in it.
    EXPECT_TRUE(TournamentManager::ApplyTournamentList(kList));
  }
  static ScriptedReply Reply(const std::string& text) {
    return text == kDrop ? ScriptedReply::Drop() : ScriptedReply::Text(text);
  }
  // The lives are the last of the three steps, so the end of their loading marks the end of the
  // whole load.
  bool LoadFinished() { return world.te.RunUntilOnline([] { return !SaveManager::isLoadingLifes; }, 10); }

  PlayerWorld& world;
  // With the clock at 12:00 the 60 minute grant from 11:55 is still running, and the 3 lives were
  // last changed ten minutes ago.
  std::string rowReply = "dan\n75\n1:3,2:2\n3:2\n3\n10/06/2026 11:50:00\n10/06/2026 11:55:00,60";
  std::string progressReply = "true|T2,4\n|";
  std::string lifesReply = "true|2,10/06/2026 11:45:00";
};

// The steps run one after another: row, tournament progress, tournament lives. Each request names
// the same user.
TEST(SignInLoad, ReadsRowProgressAndLivesInOrder) {
  PlayerWorld world("dan");
  SignInServer server(world);
  SaveManager::LoadData();
  ASSERT_TRUE(server.LoadFinished());

  const auto requests = world.server.Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].Field("sqlCommand"), "SELECT * FROM playerData WHERE username = 'dan'");
  EXPECT_EQ(requests[1].Field("action") + " " + requests[1].Field("data"), "GetTournamentData dan");
  EXPECT_EQ(requests[2].Field("action") + " " + requests[2].Field("data"), "GetTournamentLifes dan");

  EXPECT_EQ(SaveManager::coin, 75);
  EXPECT_EQ(SaveManager::GetCampaignLevel(), 2);
  EXPECT_EQ(SaveManager::GetSkillCount(BoostType::Bomb), 2);
  EXPECT_TRUE(SaveManager::IsUnlimitedPlay());
  EXPECT_EQ(LifeManager::GetLife(GameType::Campaign), 3);
  EXPECT_EQ(LifeManager::GetLife(GameType::Tournament), 2);
  EXPECT_EQ((*TournamentManager::tournamentList)[1]->currentLevel, 4);
  EXPECT_FALSE(ConnectionErrorGUI::IsOpen());

  // Regeneration runs from now on: the tournament pool's reference was 15 minutes ago.
  world.te.RunFor(15 * 60.0 + 2, 0.5);
  EXPECT_EQ(LifeManager::GetLife(GameType::Tournament), 3);
  // The campaign pool's reference is 11:50, only about 25 minutes back at this point, so it has
  // not gained a life yet.
  EXPECT_EQ(LifeManager::GetLife(GameType::Campaign), 3);
}

TEST(SignInLoad, FailedStepsOfferRetryAndSignOut) {
  struct Case {
    const char* name;
    // A pointer to member picks which of the three replies the case breaks, so one loop body
    // serves each step.
    std::string SignInServer::*reply;
    std::string failing;
    std::string message;
    std::size_t requestsOnRetry;  // the failed step and the ones after it
  };
  // An answer that refuses gets the load's own text, which says what Exit does; a lost connection
  // shows a general message. The retry count follows from the order of steps: a failed row read
  // repeats all three, failed progress two, failed lives one.
  const Case cases[] = {
      {"row read answered error", &SignInServer::rowReply, "error", "Your player data could not be loaded.\nExit signs you out.", 3},
      {"progress refused", &SignInServer::progressReply, "false|busy", "Your tournament progress could not be loaded.\nExit signs you out.", 2},
      {"lives refused", &SignInServer::lifesReply, "false|busy", "Your tournament lives could not be loaded.\nExit signs you out.", 1},
      {"row read lost in transport", &SignInServer::rowReply, kDrop, "Connection problem!", 3},
      {"progress lost in transport", &SignInServer::progressReply, kDrop, "Connection Error", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlayerWorld world("eve");
    SignInServer server(world);
    // The working reply is kept before it is overwritten, so that Retry can succeed later.
    const std::string good = server.*c.reply;
    server.*c.reply = c.failing;
    SaveManager::LoadData();
    ASSERT_TRUE(world.te.RunUntilOnline([] { return ConnectionErrorGUI::IsOpen(); }, 10));
    EXPECT_EQ(ConnectionErrorGUI::Message(), c.message);
    // The load still counts as running while the window is open, because the player has not chosen
    // a way on.
    EXPECT_TRUE(SaveManager::isLoadingLifes);

    // Retry repeats the failed step and the load goes on from there.
    const std::size_t before = world.server.RequestCount();
    server.*c.reply = good;
    ConnectionErrorGUI::retry()->onClick.Invoke();
    ASSERT_TRUE(server.LoadFinished());
    EXPECT_EQ(world.server.RequestCount(), before + c.requestsOnRetry);
    EXPECT_EQ(LifeManager::GetLife(GameType::Tournament), 2);
  }
}

// The name is written to the preferences first, so finding it empty afterwards shows that Exit
// removed it. The loading flag stays set because the load never completed.
TEST(SignInLoad, SignOutFromAFailedLoadForgetsTheUserName) {
  PlayerWorld world("fay");
  SignInServer server(world);
  server.rowReply = "error";
  kelvra::Preferences::Instance().SetString(SaveManager::PPK_USERNAME, "fay");
  SaveManager::LoadData();
  ASSERT_TRUE(world.te.RunUntilOnline([] { return ConnectionErrorGUI::IsOpen(); }, 10));
  ConnectionErrorGUI::exit()->onClick.Invoke();
  EXPECT_EQ(SaveManager::LoadUserName(), "");
  EXPECT_TRUE(SaveManager::isLoadingLifes);
}

// A second request that fails while the way-out window is open joins it: Exit still signs out,
// Retry resumes the load and repeats the other request too.
TEST(SignInLoad, AnotherFailureWhileTheWayOutIsOpenKeepsBothWaysOn) {
  for (const bool signOut : {true, false}) {
    SCOPED_TRACE(signOut ? "Exit" : "Retry");
    PlayerWorld world("ida");
    SignInServer server(world);
    server.rowReply = "error";
    kelvra::Preferences::Instance().SetString(SaveManager::PPK_USERNAME, "ida");
    SaveManager::LoadData();
    ASSERT_TRUE(world.te.RunUntilOnline([] { return ConnectionErrorGUI::IsOpen(); }, 10));
    const std::string wayOutText = ConnectionErrorGUI::Message();

    world.server.SetHandler("/Game/KelvraMatch/Transaction.php",
                            [](const RecordedRequest&) { return ScriptedReply::Status(500, "busy"); });
    // This request has nothing to do with the load. Its failure must not replace the open window
    // or its text.
    Connection::UseCoin(5, "Gift");
    ASSERT_TRUE(world.WaitForRequests(world.server.RequestCount()));
    world.te.Frames(2);
    ASSERT_TRUE(ConnectionErrorGUI::IsOpen());
    EXPECT_EQ(ConnectionErrorGUI::Message(), wayOutText);  // it still says what Exit does

    bool signedOut = false;
    auto sub = SaveManager::onSignedOutFromLoad.Connect([&] { signedOut = true; });
    if (signOut) {
      ConnectionErrorGUI::exit()->onClick.Invoke();
      EXPECT_TRUE(signedOut);
      EXPECT_EQ(SaveManager::LoadUserName(), "");
      continue;
    }
    // Both answers are mended before the click, since one Retry repeats the failed row read and
    // the failed spend.
    server.rowReply = "ida\n9\n\n\n5\n\n";
    world.server.SetHandler("/Game/KelvraMatch/Transaction.php",
                            [](const RecordedRequest&) { return ScriptedReply::Text("true|ok|4"); });
    const std::size_t before = world.server.RequestCount();
    ConnectionErrorGUI::retry()->onClick.Invoke();
    ASSERT_TRUE(server.LoadFinished());
    EXPECT_FALSE(signedOut);
    // Counting starts at the requests made after the click, which leaves out the first, failed
    // spend.
    std::size_t spends = 0;
    for (std::size_t i = before; i < world.server.Requests().size(); ++i)
      spends += world.server.Requests()[i].path == "/Game/KelvraMatch/Transaction.php";
    EXPECT_EQ(spends, 1u);  // the spend went out again on the same Retry
  }
}

// A load that is abandoned, by another sign-in or by a sign-out, sends nothing more and changes
// nothing when its replies come in.
TEST(SignInLoad, AnAbandonedLoadGoesNoFurther) {
  for (const bool signOut : {false, true}) {
    SCOPED_TRACE(signOut ? "sign-out" : "another sign-in");
    PlayerWorld world("dan");
    SignInServer server(world);
    world.server.SetHandler("/Game/KelvraMatch/BasicQuery.php", [](const RecordedRequest& r) {
      const bool dan = r.Field("sqlCommand").find("'dan'") != std::string::npos;
      return ScriptedReply::Text(dan ? "dan\n75\n1:3\n\n3\n\n" : "eve\n9\n\n\n4\n\n");
    });
    int completed = 0;
    auto sub = SaveManager::onLoadDataComplete.Connect([&] { ++completed; });
    SaveManager::LoadData();  // dan's row read is under way
    if (signOut) {
      SaveManager::RemoveUserName();
      ASSERT_TRUE(world.WaitForRequests(1));
      world.te.Frames(3);
      EXPECT_EQ(world.server.RequestCount(), 1u);
      EXPECT_EQ(SaveManager::coin, 0);
      EXPECT_TRUE(SaveManager::isLoadingLifes);
      EXPECT_EQ(completed, 0);
      continue;
    }
    SaveManager::userName = "eve";
    SaveManager::LoadData();
    ASSERT_TRUE(server.LoadFinished());
    ASSERT_TRUE(world.WaitForRequests(4));
    world.te.Frames(3);
    EXPECT_EQ(world.TournamentCalls(),
              (std::vector<std::string>{"GetTournamentData eve", "GetTournamentLifes eve"}));
    EXPECT_EQ(SaveManager::coin, 9);
    EXPECT_EQ(SaveManager::GetCampaignLevel(), 0);
    EXPECT_EQ(LifeManager::GetLife(GameType::Campaign), 4);
    EXPECT_EQ(completed, 1);
  }
}

// The managers are static and keep their values between loads, so a second LoadData in the same
// process has to clear what the first account left.
TEST(SignInLoad, AnotherAccountStartsFromACleanSlate) {
  PlayerWorld world("gus");
  SignInServer server(world);
  GameConfigData::config = std::make_shared<GameConfigData>();
  GameConfigData::config->defaultSkills = {{BoostType::ExtraMoves, 1}};
  SaveManager::LoadData();
  ASSERT_TRUE(server.LoadFinished());
  ASSERT_TRUE(SaveManager::IsUnlimitedPlay());
  ASSERT_EQ(SaveManager::GetSkillCount(BoostType::Bomb), 2);

  // A new player's row as registration made it: nothing of the first account carries over.
  server.rowReply = "hal\n0\n\n\n\n\n";
  // The name is changed before LoadData because the requests take the user from it.
  SaveManager::userName = "hal";
  SaveManager::LoadData();
  ASSERT_TRUE(server.LoadFinished());
  EXPECT_EQ(SaveManager::coin, 0);
  EXPECT_EQ(SaveManager::GetCampaignLevel(), 0);
  EXPECT_FALSE(SaveManager::IsUnlimitedPlay());
  // Defaults are filled in only when there is no inventory, so seeing them here shows that the
  // first account's boosts were dropped before the empty boost line was applied.
  EXPECT_EQ(SkillItems::ToSaveData(*SaveManager::skills), "0:1");  // the configuration's defaults
  // An empty lives field gives the full pool of 5, not the 3 of the account before.
  EXPECT_EQ(LifeManager::GetLife(GameType::Campaign), 5);
}

}  // namespace
}  // namespace KelvraMatch
