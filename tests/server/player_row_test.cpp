// The player row: the four statements, their values, and hostile text in every field.
#include <gmock/gmock.h>

#include "server/store/Store.h"
#include "tests/server/ServerFixture.h"

namespace kelvra::server::testing {
namespace {

using ::testing::StartsWith;

// Sends the game's SQL-like statements and form calls to a running test server, then compares the
// exact reply text and, for refused input, a snapshot of the stored data taken before and after.
// Player(name, coins) gives each test a signed-in client whose row starts with that balance, so a
// later change can be traced to the calls under test. PlayerRow adds nothing to ServerTest and
// only groups the tests.
class PlayerRow : public ServerTest {};

TEST_F(PlayerRow, WritesAndReadsTheOwnRow) {
  GameClient c = Player("o'brien", 12);
  EXPECT_EQ(c.Query("UPDATE playerData SET boost = '1:3,12:1' WHERE username = 'o''brien'"), "true");
  EXPECT_EQ(c.Query("UPDATE playerData SET lifes = 3, lastChangedLife = '05/03/2024 14:07:09' "
                    "WHERE username = 'o''brien'"),
            "true");
  EXPECT_EQ(
      c.Query("UPDATE playerData SET unlimitedTime = '05/03/2024 14:07:09,90' WHERE username = 'o''brien'"),
      "true");
  EXPECT_EQ(c.Query("SELECT * FROM playerData WHERE username = 'o''brien'"),
            "o'brien\n12\n\n1:3,12:1\n3\n05/03/2024 14:07:09\n05/03/2024 14:07:09,90");
  EXPECT_EQ(c.Query("UPDATE playerData SET boost = '' WHERE username = 'o''brien'"), "true");
  // The same statement sent as multipart form data, as the game does for long values.
  EXPECT_EQ(c.PostMultipart("BasicQuery.php",
                            {{"sqlCommand", "SELECT * FROM playerData WHERE username = 'o''brien'"}}),
            "o'brien\n12\n\n\n3\n05/03/2024 14:07:09\n05/03/2024 14:07:09,90");
}

// A row is read only with a live session of its own player: not another's name, no cookie or a
// made-up one, a session signed out, expired or of a banned player.
TEST_F(PlayerRow, ARowIsReadOnlyWithALiveSessionOfItsOwnPlayer) {
  GameClient ann = Player("ann", 7), bob = Player("bob", 3), nobody = Client(), forged = Client();
  forged.cookie = "kelvra_session=" + std::string(64, 'a');
  const std::string annRow = "ann\n7\n\n\n5\n\n";
  auto read = [](GameClient& c, const std::string& name) {
    return c.Query("SELECT * FROM playerData WHERE username = '" + name + "'");
  };
  EXPECT_EQ(read(ann, "ann"), annRow);
  EXPECT_EQ(read(ann, "ANN"), annRow);
  EXPECT_EQ(read(ann, "bob"), "error");
  EXPECT_EQ(read(nobody, "ann"), "error");
  EXPECT_EQ(read(forged, "ann"), "error");
  {
    auto other = OpenStore();
    other->Begin();
    store::SetBanned(*other, "bob", true);
    store::DeleteSessionsOf(*other, "ann");
    other->Exec("COMMIT");
  }
  EXPECT_EQ(read(bob, "bob"), "error");
  EXPECT_EQ(read(ann, "ann"), "error");
  ASSERT_THAT(ann.Login("ann"), StartsWith("true|"));
  EXPECT_EQ(read(ann, "ann"), annRow);
  clock_->AdvanceSec(7 * 24 * 3600);
  EXPECT_EQ(read(ann, "ann"), "error");
}

TEST_F(PlayerRow, RefusesBadValuesAndForeignStatements) {
  GameClient c = Player("ann", 5);
  std::string before = Snapshot();
  const char* statements[] = {
      "UPDATE playerData SET boost = '1:3,x' WHERE username = 'ann'",
      "UPDATE playerData SET boost = '1:3'' , coin = ''99' WHERE username = 'ann'",
      "UPDATE playerData SET lifes = 6, lastChangedLife = '05/03/2024 14:07:09' WHERE username = 'ann'",
      "UPDATE playerData SET lifes = -1, lastChangedLife = '05/03/2024 14:07:09' WHERE username = 'ann'",
      "UPDATE playerData SET lifes = 4, lastChangedLife = '2024-03-05 14:07:09' WHERE username = 'ann'",
      "UPDATE playerData SET unlimitedTime = 'soon' WHERE username = 'ann'",
      // Times ahead of the server's clock (24/12/2026 12:00:00 UTC), and grants longer than one
      // boost of the largest grant (1440 minutes) adds.
      "UPDATE playerData SET unlimitedTime = '01/01/2199 00:00:00,15' WHERE username = 'ann'",
      "UPDATE playerData SET unlimitedTime = '24/12/2026 12:10:00,15' WHERE username = 'ann'",
      "UPDATE playerData SET unlimitedTime = '24/12/2026 12:00:00,1443' WHERE username = 'ann'",
      "UPDATE playerData SET unlimitedTime = '01/12/2026 00:00:00,100000' WHERE username = 'ann'",
      "UPDATE playerData SET lifes = 5, lastChangedLife = '01/01/2199 00:00:00' WHERE username = 'ann'",
      "UPDATE playerData SET lifes = 2, lastChangedLife = '24/12/2026 12:05:00' WHERE username = 'ann'",
      "UPDATE playerData SET coin = 1000 WHERE username = 'ann'",
      "UPDATE playerData SET boost = '1:1' WHERE username = 'bob'",
      "SELECT * FROM playerData",
      "SELECT * FROM playerData WHERE username = 'ann' UNION SELECT password_hash FROM users",
      "DROP TABLE playerData",
      "PRAGMA user_version",
  };
  for (const char* sql : statements) EXPECT_EQ(c.Query(sql), "error") << sql;
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(PlayerRow, AGrantGrowsByAtMostTheLargestGrantAtATime) {
  GameClient c = Player("ann");
  auto grant = [&](const std::string& text) {
    return c.Query("UPDATE playerData SET unlimitedTime = '" + text + "' WHERE username = 'ann'");
  };
  // From now (the game's clock may lag behind the server's), then extended while it runs: its
  // start stays and its minutes grow, by at most 1440 each time.
  EXPECT_EQ(grant("24/12/2026 11:59:58,1440"), "true");
  EXPECT_EQ(grant("24/12/2026 11:59:58,2880"), "true");
  EXPECT_EQ(grant("24/12/2026 11:59:58,4320"), "true");
  EXPECT_EQ(grant("24/12/2026 11:59:58,8000"), "error");
  // Once it has ended, a new one starts from now.
  clock_->AdvanceSec(4 * 24 * 3600);
  EXPECT_EQ(grant("24/12/2026 11:59:58,9000"), "error");
  EXPECT_EQ(grant("28/12/2026 12:00:00,15"), "true");
  EXPECT_EQ(grant(""), "true");
  EXPECT_EQ(c.Query("SELECT * FROM playerData WHERE username = 'ann'"), "ann\n0\n\n\n5\n\n");
  // Tournament lives are timed the same way.
  EXPECT_EQ(c.Tournament("SaveTournamentLifes", "ann,4,01/01/2199 00:00:00"), "false|Invalid lives");
  EXPECT_EQ(c.Tournament("SaveTournamentLifes", "ann,4,28/12/2026 11:59:00"), "true|Lives saved");
}

// Every text field of every endpoint, tried with quotes, SQL, separators and line breaks:
// nothing is stored that should not be, and every reply is a refusal line.
TEST_F(PlayerRow, HostileTextInEveryFieldChangesNothing) {
  GameClient ann = Player("ann", 100);
  AddTournament("cup", -60, 3600);
  const std::vector<std::string> hostile = {"'",
                                            "''",
                                            "ann'--",
                                            "ann' OR '1'='1",
                                            "x'; DROP TABLE users; --",
                                            "a|b",
                                            "a#b",
                                            "a,b",
                                            "a\nb",
                                            "a\r\nb",
                                            "1:1|true",
                                            "Robert'); DELETE FROM ledger;--",
                                            "%27",
                                            "\x01",
                                            "ann\n0\n\n\n5"};
  std::string before = Snapshot();
  for (const auto& h : hostile) {
    SCOPED_TRACE(h);
    EXPECT_THAT(ann.Register("zedd", "secret1", "zed@ex" + h + ".com"), StartsWith("false|"));
    EXPECT_THAT(ann.Register("zedd", "secret1," + h, "zed@example.com"), StartsWith("false|"));
    EXPECT_THAT(ann.Post("KelvraAPI.php", {{"field", "ann," + h}, {"action", "login"}}),
                StartsWith("false|"));
    EXPECT_THAT(ann.Post("KelvraAPI.php", {{"field", h}, {"action", h}}), StartsWith("false|"));
    EXPECT_EQ(ann.Query(h), "error");
    EXPECT_EQ(ann.Query("UPDATE playerData SET boost = '" + h + "' WHERE username = 'ann'"), "error");
    EXPECT_EQ(ann.Query("SELECT * FROM playerData WHERE username = '" + h + "'"), "error");
    EXPECT_THAT(ann.UseCoin("ann,1000," + h), StartsWith("false|"));
    EXPECT_THAT(ann.UseCoin("ann," + h + ",BuyLife"), StartsWith("false|"));
    EXPECT_THAT(ann.UseCoin(h + ",1,BuyLife"), StartsWith("false|"));
    EXPECT_THAT(ann.Post("Transaction.php", {{"field", "ann,100," + h}, {"action", "GooglePlay"}}),
                StartsWith("false|"));
    EXPECT_THAT(ann.Campaign("SaveCampaignLevel", "ann,1," + h), StartsWith("false|"));
    EXPECT_THAT(ann.Campaign("SaveCampaignLevel", "ann," + h + ",3"), StartsWith("false|"));
    EXPECT_THAT(ann.Campaign("GetCampaignLeaderboard", h), StartsWith("false|"));
    EXPECT_THAT(ann.Tournament("SaveTournament", "ann," + h), StartsWith("false|"));
    EXPECT_THAT(ann.Tournament("SaveTournamentLifes", "ann,3," + h), StartsWith("false|"));
    EXPECT_THAT(ann.Tournament("SaveTournamentLifes", "ann," + h + ",05/03/2024 14:07:09"),
                StartsWith("false|"));
    EXPECT_THAT(ann.Tournament("IsAllowedPlayTournament", "ann," + h), StartsWith("false|"));
    EXPECT_THAT(ann.Tournament(h, "ann,cup"), StartsWith("false|"));
    EXPECT_THAT(ann.Admin("GetLeaderboardAtPage", "cup," + h), StartsWith("false#"));
    EXPECT_THAT(ann.Admin("GetLeaderboardAtPage", h + ",1"), StartsWith("false#"));
  }
  EXPECT_EQ(Snapshot(), before);
  EXPECT_EQ(ann.Query("SELECT * FROM playerData WHERE username = 'ann'"), "ann\n100\n\n\n5\n\n");
}

TEST_F(PlayerRow, NamesWithQuotesAndSqlAreKeptAsPlainData) {
  const std::string name = "x'; DROP TABLE users;--";
  GameClient c = Player(name, 3);
  std::string quoted = "'x''; DROP TABLE users;--'";
  EXPECT_EQ(c.Query("SELECT * FROM playerData WHERE username = " + quoted), name + "\n3\n\n\n5\n\n");
  EXPECT_EQ(c.UseCoin(name + ",1,Robert'); DELETE FROM ledger;--"), "true|Transaction successful|2");
  auto db = OpenStore();
  auto q = db->Prepare("SELECT description FROM ledger WHERE username = ?1 ORDER BY id DESC");
  q.Bind(1, name);
  ASSERT_TRUE(q.Step());
  EXPECT_EQ(q.Text(0), "Robert'); DELETE FROM ledger;--");
  EXPECT_TRUE(store::FindUser(*db, name).has_value());
}

}  // namespace
}  // namespace kelvra::server::testing
