// Save store: player-row statements, the row reader, stars, boosts, unlimited play.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "common/DateTimes.h"
#include "player/MapProgressManager.h"
#include "player/PlayerRowQueries.h"
#include "player/PlayerWorld.h"
#include "player/SkillItem.h"
#include "common/ValueText.h"
#include "online/WaitingScreenUI.h"

namespace KelvraMatch {
namespace {

using std::chrono::minutes;
using std::chrono::seconds;
using test::PlayerWorld;

// A text value goes between single quotes with its own single quotes doubled: the name '' becomes
// six quotes, two doubled to four plus the pair around them. In the last row the quotes inside the
// name are doubled too, so the whole name stays one literal in the WHERE clause. The life count is
// written as a bare number.
TEST(PlayerRowQueries, WriteTheFourStatementShapesWithQuotesDoubled) {
  namespace Q = PlayerRowQueries;
  const struct {
    std::string got, want;
  } cases[] = {
      {Q::SelectRow("ann"), "SELECT * FROM playerData WHERE username = 'ann'"},
      {Q::SelectRow("o'brien"), "SELECT * FROM playerData WHERE username = 'o''brien'"},
      {Q::SelectRow("''"), "SELECT * FROM playerData WHERE username = ''''''"},
      {Q::UpdateBoost("1:3,12:1", "o'brien"),
       "UPDATE playerData SET boost = '1:3,12:1' WHERE username = 'o''brien'"},
      {Q::UpdateBoost("", "ann"), "UPDATE playerData SET boost = '' WHERE username = 'ann'"},
      {Q::UpdateLifes(4, "05/03/2024 14:07:09", "a'b'c"),
       "UPDATE playerData SET lifes = 4, lastChangedLife = '05/03/2024 14:07:09' WHERE username = 'a''b''c'"},
      {Q::UpdateUnlimitedTime("05/03/2024 14:07:09,90", "x' OR '1'='1"),
       "UPDATE playerData SET unlimitedTime = '05/03/2024 14:07:09,90' WHERE username = 'x'' OR ''1''=''1'"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(BoostText, RoundTripsAndSkipsBadPieces) {
  using SkillItems::FromSaveData;
  using SkillItems::ToSaveData;
  const std::vector<SkillItem> items = {
      {BoostType::Stripes, 3}, {BoostType::Bomb, 0}, {BoostType::UnlimitedPlay60, 1}};
  EXPECT_EQ(ToSaveData(items), "1:3,12:1");
  EXPECT_EQ(ToSaveData({}), "");
  EXPECT_EQ(SkillItems::ToString({BoostType::Colorful_bomb, 2}), "4:2");

  EXPECT_FALSE(FromSaveData("").has_value());
  struct Case {
    const char* text;
    std::string reWritten;
  };
  const Case cases[] = {
      {"1:3,12:1", "1:3,12:1"},
      {"1:2,,4:1,", "1:2,4:1"},
      {"1:2,1:3", "1:2,1:3"},       // a type twice stays twice
      {"1:2,zz,4:x,:,5:1:2,6:1", "1:2,6:1"},  // unreadable pieces are skipped
      // Counts from the server are clamped to what an inventory holds (0..999).
      {"2:1500", "2:999"},
      {"3:2147483647,0:-5", "3:999"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto list = FromSaveData(c.text);
    ASSERT_TRUE(list.has_value());
    EXPECT_EQ(ToSaveData(*list), c.reWritten);
  }
}

TEST(UnlimitedPlayGrant, ReadsWritesAndTellsValidity) {
  PlayerWorld world;
  const auto now = PlayerWorld::Now();
  UnlimitedPlay fresh(30);
  EXPECT_EQ(fresh.usedTime, now);
  EXPECT_EQ(fresh.ToString(), kelvra::TimeText::FormatUtc(now) + ",30");
  EXPECT_TRUE(fresh.IsStillValid());

  UnlimitedPlay read("05/03/2024 14:07:09,90");
  EXPECT_EQ(read.usedTime, test::At("05/03/2024 14:07:09"));
  EXPECT_EQ(read.duration, 90);
  EXPECT_EQ(read.ToString(), "05/03/2024 14:07:09,90");
  EXPECT_FALSE(read.IsStillValid());

  struct Case {
    const char* name;
    std::string text;
    bool valid;
  };
  const std::string nowText = kelvra::TimeText::FormatUtc(now);
  const std::string aheadText = kelvra::TimeText::FormatUtc(now + minutes(20));
  const std::string skewText = kelvra::TimeText::FormatUtc(now + minutes(1));
  const Case cases[] = {
      {"empty", "", false},
      {"zero minutes", nowText + ",0", false},
      {"running", nowText + ",15", true},
      {"unreadable time", "2026-06-10 12:00:00,600", false},
      {"no comma", nowText, false},
      {"unreadable minutes", nowText + ",lots", false},
      {"start ahead of now", aheadText + ",15", false},
      {"a start far ahead (a row planted for years)", "01/01/2199 00:00:00,15", false},
      {"a start a clock's skew ahead", skewText + ",15", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(UnlimitedPlay(c.text).IsStillValid(), c.valid);
  }
  // A start ahead of now grants nothing, and a skewed one no more than its minutes.
  EXPECT_LT(UnlimitedPlay(aheadText + ",15").GetTimeLeft().count(), 0);
  EXPECT_NEAR(UnlimitedPlay(skewText + ",15").GetTimeLeft().count(), 15 * 60.0, 1.0);
}

// A row is newline-separated: name, coins, stars, boosts, lives, time of the last life change,
// grant. Lines past the grant are ignored, and lines that are absent count as empty, so "ann\n40"
// sets the coins and leaves the rest at their defaults.
TEST(PlayerRow, IsAppliedWithDefaultsAndGuards) {
  struct Case {
    const char* name;
    std::string row;
    int coin;
    std::map<std::string, int> stars;
    std::string skills;  // boost text of the inventory afterwards
    int lives;
    bool grant;
  };
  const std::string runningGrant = "10/06/2026 11:50:00,30";  // 20 minutes left
  // In the full row the last life change was 20 minutes ago, too recent for a life to have grown
  // back, so 2 lives stay 2. Lives of 7 are cut to the pool of 5. Coins that are not a number
  // become 0 without stopping the fields after them. For stars, 3:x and a bare 9 are dropped and
  // 4:2 is kept; a repeated level takes its maximum, so 2:1,2:3,2:2 gives 3.
  const Case cases[] = {
      {"empty reply", "", 0, {}, "6:1", 5, false},
      {"single newline", "\n", 0, {}, "6:1", 5, false},
      {"full row", "ann\n120\n3:2,1:3\n1:3,12:1\n2\n10/06/2026 11:40:00\n" + runningGrant + "\nextra",
       120, {{"3", 2}, {"1", 3}}, "1:3,12:1", 2, true},
      {"lives above the pool, expired grant", "ann\n5\n\n\n7\n\n05/03/2024 14:07:09,90", 5, {}, "6:1", 5,
       false},
      {"empty boost list keeps the inventory", "ann\n1\n\n,\n3\n\n", 1, {}, "6:1", 3, false},
      {"bad pieces are skipped", "ann\nlots\n3:x,,4:2,9\n1:2,zz\n4\n\n", 0, {{"4", 2}}, "1:2", 4, false},
      {"short row", "ann\n40", 40, {}, "6:1", 5, false},
      {"level twice keeps the better", "ann\n0\n2:1,2:3,2:2\n\n5\n\n", 0, {{"2", 3}}, "6:1", 5, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlayerWorld world;
    // A known inventory is in place before the row arrives. A result of "6:1" then means that the
    // row left it alone, while a result such as "1:2" means that the row replaced it.
    SaveManager::skills = std::vector<SkillItem>{{BoostType::SameColor, 1}};
    int coinEvents = 0;
    auto sub = SaveManager::onCoinChanged.Connect([&] { ++coinEvents; });
    SaveManager::Init();
    SaveManager::LoadCampaignData(c.row);

    EXPECT_EQ(SaveManager::coin, c.coin);
    // One load raises the coin event exactly once, even when the reply is empty and the coins stay
    // at 0, so listeners can refresh on it after any load.
    EXPECT_EQ(coinEvents, 1);
    // Copied into an ordered map so that the comparison does not depend on the order or type of
    // the container behind stars.
    std::map<std::string, int> stars(SaveManager::stars->begin(), SaveManager::stars->end());
    EXPECT_EQ(stars, c.stars);
    EXPECT_EQ(SkillItems::ToSaveData(*SaveManager::skills), c.skills);
    EXPECT_EQ(LifeManager::GetLife(GameType::Campaign), c.lives);
    EXPECT_EQ(SaveManager::IsUnlimitedPlay(), c.grant);
  }
}

// Levels are stored under text keys but must be compared as numbers: as text "9" and "3" sort
// after "12", yet the answer here is 12. Before a row has been applied the answer is 0.
TEST(PlayerRow, CampaignLevelIsTheHighestStarredLevel) {
  PlayerWorld world;
  SaveManager::Init();
  EXPECT_EQ(SaveManager::GetCampaignLevel(), 0);
  SaveManager::LoadCampaignData("ann\n0\n3:2,1:3,12:1,9:0\n\n\n\n");
  EXPECT_EQ(SaveManager::GetCampaignLevel(), 12);
  MapProgressManager map;
  EXPECT_EQ(map.LoadLevelStarsCount(3), 2);
  EXPECT_EQ(map.LoadLevelStarsCount(4), 0);
  // The number in the key is padded with zeros to three digits, so 7 becomes 007.
  EXPECT_EQ(MapProgressManager::GetLevelKey(7), "Level.007.StarsCount");
}

// SaveStar limits the count to 0 to 3, compares it with what the level already has, and stores and
// sends it only if it is better. The data sent is the user name, the level and the limited count.
TEST(Stars, OnlyBetterCountsAreStoredAndSent) {
  PlayerWorld world("bea");
  world.server.SetHandler("/Game/KelvraMatch/Campaign.php", [](const kelvra::RecordedRequest&) {
    return kelvra::ScriptedReply::Text("true|saved");
  });
  SaveManager::Init();
  struct Case {
    int level, stars;
    int stored;           // stars of the level afterwards
    const char* sent;     // data of the campaign request, or nullptr
  };
  // The rows share one store and depend on their order. Level 4 gets 5, cut to 3, so the later 2
  // and 3 bring no gain and are not sent. Level 5 has no entry at first, so even -1, raised to 0,
  // is stored and sent; the 1 after it then beats that 0.
  const Case cases[] = {
      {4, 5, 3, "bea,4,3"},
      {4, 2, 3, nullptr},
      {4, 3, 3, nullptr},
      {5, -1, 0, "bea,5,0"},
      {5, 1, 1, "bea,5,1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.level) + "/" + std::to_string(c.stars));
    world.server.ClearRequests();
    int answered = 0;
    SaveManager::SaveStar(c.level, c.stars, [&](const ConnectionResult& r) {
      EXPECT_TRUE(r.Succeeded());
      ++answered;
    });
    // This is checked before waiting for the server, so the new count has to be in the local store
    // as soon as SaveStar returns.
    EXPECT_EQ(SaveManager::stars->at(std::to_string(c.level)), c.stored);
    if (c.sent) {
      ASSERT_TRUE(world.WaitForRequests(1));
      EXPECT_EQ(world.server.LastRequest().Field("data"), c.sent);
      EXPECT_EQ(world.server.LastRequest().Field("action"), "SaveCampaignLevel");
    } else {
      // A few frames give an unwanted request the chance to show up before the count is checked.
      world.te.Frames(3);
      EXPECT_EQ(world.server.RequestCount(), 0u);
    }
    EXPECT_EQ(answered, 1);  // a caller waiting on the save always hears back
  }
  // The map's own save call ends up in the same star store as SaveStar, so a level saved through
  // either is visible to both.
  MapProgressManager().SaveLevelStarsCount(6, 2);
  EXPECT_TRUE(world.te.log.Contains("6,2"));
  EXPECT_EQ(SaveManager::stars->at("6"), 2);
}

// Each successful change updates the count locally at once, raises onSkillChanged and sends a
// save, so the counts can be checked without waiting for replies. A refused use does none of this.
TEST(Boosts, AddAndUseChangeCountsAndSaveTheWholeInventory) {
  PlayerWorld world("o'brien");
  int changes = 0;
  auto sub = SaveManager::onSkillChanged.Connect([&] { ++changes; });
  const std::string where = " WHERE username = 'o''brien'";

  SaveManager::AddSkill(BoostType::Bomb, 5, nullptr);
  SaveManager::AddSkill(BoostType::Stripes, 1190, nullptr);  // a new entry is not clamped
  SaveManager::AddSkill(BoostType::Stripes, 10, nullptr);    // an existing one is: 999
  SaveManager::AddSkill(BoostType::Bomb, -9, nullptr);       // 0 stays as an entry, left out of the text
  EXPECT_EQ(SaveManager::GetSkillCount(BoostType::Bomb), 0);
  EXPECT_EQ(SaveManager::GetSkillCount(BoostType::Stripes), 999);
  EXPECT_FALSE(SaveManager::UseSkill(BoostType::Bomb, nullptr));  // none owned: nothing saved
  EXPECT_FALSE(SaveManager::UseSkill(BoostType::Shovel, nullptr));
  // The start value differs from the empty reply expected at the end, so a callback that never ran
  // would be noticed.
  std::string reply = "unset";
  SaveManager::AddSkill(BoostType::Shovel, 1, nullptr);
  EXPECT_TRUE(SaveManager::UseSkill(BoostType::Shovel, [&](const std::string& r) { reply = r; }));
  EXPECT_EQ(SaveManager::GetSkillCount(BoostType::Shovel), 0);
  // The two entries are Stripes and the Bomb left at 0. Using up a boost removes its entry,
  // whereas adding a negative count down to 0 keeps it.
  EXPECT_EQ(SaveManager::skills->size(), 2u);  // the last shovel took its entry with it
  // Five adds and one successful use make six; the two refused uses raise nothing.
  EXPECT_EQ(changes, 6);

  ASSERT_TRUE(world.WaitForRequests(6));
  // Saves travel side by side (and the newest may go twice); each carries the whole inventory as
  // it was when sent.
  EXPECT_EQ(test::Distinct(world.Statements()),
            test::Distinct({
                "UPDATE playerData SET boost = '3:5'" + where,
                "UPDATE playerData SET boost = '3:5,1:1190'" + where,
                "UPDATE playerData SET boost = '3:5,1:999'" + where,
                "UPDATE playerData SET boost = '1:999'" + where,
                "UPDATE playerData SET boost = '1:999,5:1'" + where,
                "UPDATE playerData SET boost = '1:999'" + where,
            }));
  EXPECT_EQ(reply, "");  // the reply text reaches the caller
}

// LoadDefaultSkills fills the inventory only while it has no value, and needs a configuration to
// do so. Without one it leaves the inventory unset, so a later call can still fill it.
TEST(Boosts, DefaultsComeOnlyWhenThereIsNoInventory) {
  PlayerWorld world;
  SaveManager::LoadDefaultSkills();  // no configuration yet
  EXPECT_FALSE(SaveManager::skills.has_value());
  GameConfigData::config = std::make_shared<GameConfigData>();
  GameConfigData::config->defaultSkills = {{BoostType::ExtraMoves, 2}, {BoostType::Bomb, 1}};
  SaveManager::LoadDefaultSkills();
  EXPECT_EQ(SkillItems::ToSaveData(*SaveManager::skills), "0:2,3:1");
  // The defaults are changed before the second call because loading the same ones again would look
  // just like doing nothing.
  GameConfigData::config->defaultSkills = {{BoostType::Shovel, 9}};
  SaveManager::LoadDefaultSkills();
  EXPECT_EQ(SkillItems::ToSaveData(*SaveManager::skills), "0:2,3:1");
}

// Adding to a running grant keeps its start time and lengthens its duration; adding after it has
// ended starts a new one at the present time.
TEST(UnlimitedPlayGrant, AddingExtendsARunningGrantAndSavesIt) {
  PlayerWorld world("ann");
  int changes = 0;
  auto sub = SaveManager::onUnlimitedPlayChanged.Connect([&] { ++changes; });
  const auto t0 = PlayerWorld::Now();
  const std::string t0Text = kelvra::TimeText::FormatUtc(t0);
  int finished = 0;

  SaveManager::AddUnlimitedPlay(30, [&] { ++finished; });
  ASSERT_TRUE(world.WaitForRequests(1));
  EXPECT_EQ(finished, 1);

  world.te.RunFor(600.0, 0.5);  // ten minutes into the grant
  // 30 minutes plus 60 make 90 counted from the old start. Ten of them have passed, which leaves
  // 80.
  SaveManager::AddUnlimitedPlay(60, nullptr);
  EXPECT_EQ(SaveManager::unlimitedPlay->usedTime, t0);
  EXPECT_EQ(SaveManager::unlimitedPlay->duration, 90);
  EXPECT_NEAR(SaveManager::unlimitedPlay->GetTimeLeft().count(), 80 * 60.0, 1.0);
  ASSERT_TRUE(world.WaitForRequests(2));

  // 80 minutes were left, so 81 take the clock just past the end.
  world.te.RunFor(81 * 60.0, 1.0);  // the grant has ended
  EXPECT_FALSE(SaveManager::IsUnlimitedPlay());
  SaveManager::AddUnlimitedPlay(15, nullptr);
  const auto t1 = PlayerWorld::Now();
  EXPECT_EQ(SaveManager::unlimitedPlay->duration, 15);
  EXPECT_EQ(SaveManager::unlimitedPlay->usedTime, t1);

  ASSERT_TRUE(world.WaitForRequests(3));
  EXPECT_EQ(changes, 3);
  // Order and number can be compared exactly here, unlike in the boost test, because each save was
  // awaited before the next change and no two overlapped.
  EXPECT_EQ(world.Statements(),
            (std::vector<std::string>{
                "UPDATE playerData SET unlimitedTime = '" + t0Text + ",30' WHERE username = 'ann'",
                "UPDATE playerData SET unlimitedTime = '" + t0Text + ",90' WHERE username = 'ann'",
                "UPDATE playerData SET unlimitedTime = '" + kelvra::TimeText::FormatUtc(t1) +
                    ",15' WHERE username = 'ann'",
            }));
}

TEST(SkillItemUse, GrantsUnlimitedPlayAndAlwaysFinishes) {
  PlayerWorld world;
  GameConfigData::config = GameConfigData::FromJson(R"({"skillSettings": [
      {"name": "30 minutes", "type": 11, "category": 0, "description": ""},
      {"name": "Bomb", "type": 3, "category": 1, "description": ""}]})");
  ASSERT_NE(GameConfigData::config->GetSkillSetting(BoostType::UnlimitedPlay30), nullptr);
  SaveManager::skills = std::vector<SkillItem>{{BoostType::UnlimitedPlay30, 2}, {BoostType::Bomb, 1}};
  auto* waiting = WaitingScreenUI::TryInstance();
  ASSERT_NE(waiting, nullptr);

  std::string saveReply;
  world.server.SetHandler("/Game/KelvraMatch/BasicQuery.php",
                          [&](const kelvra::RecordedRequest&) { return kelvra::ScriptedReply::Text(saveReply); });
  struct Case {
    const char* name;
    BoostType type;
    std::string saveReply;
    bool grants;
    std::size_t requests;  // saves sent by this use
  };
  const Case cases[] = {
      {"unlimited play", BoostType::UnlimitedPlay30, "", true, 2},
      {"an in-level boost", BoostType::Bomb, "", false, 1},
      {"not owned", BoostType::Shovel, "", false, 0},
      {"save refused by the server", BoostType::UnlimitedPlay30, "error", false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SaveManager::unlimitedPlay.reset();
    world.server.ClearRequests();
    saveReply = c.saveReply;
    bool finished = false;
    SkillItems::Use(SkillItem{c.type, 1}, [&] { finished = true; });
    ASSERT_TRUE(world.te.RunUntilOnline([&] { return finished; }));
    EXPECT_FALSE(waiting->IsShown());
    EXPECT_EQ(SaveManager::IsUnlimitedPlay(), c.grants);
    ASSERT_TRUE(world.WaitForRequests(c.requests));
    EXPECT_EQ(world.server.RequestCount(), c.requests);
  }
  EXPECT_EQ(SaveManager::GetSkillCount(BoostType::UnlimitedPlay30), 0);
}

}  // namespace
}  // namespace KelvraMatch

namespace KelvraMatch {
namespace {

// The server applies an older save after a newer one: the game sends the newest value again, so
// the row ends with what the player has now.
TEST(SaveOrdering, NewestValueWinsWhenSavesOvertakeEachOther) {
  struct Case {
    const char* name;
    std::string path;
    std::string field;
    // A plain function pointer, so the lambdas in the table cannot capture anything and work on
    // the static managers alone.
    void (*twoChanges)();
    std::string newest;
  };
  const Case cases[] = {
      {"boosts", "/Game/KelvraMatch/BasicQuery.php", "sqlCommand",
       [] {
         SaveManager::AddSkill(BoostType::Bomb, 1, nullptr);
         SaveManager::AddSkill(BoostType::Bomb, 1, nullptr);
       },
       "UPDATE playerData SET boost = '3:2' WHERE username = 'ann'"},
      {"tournament lives", "/Game/KelvraMatch/Tournament.php", "data",
       [] {
         LifeManager::UseLife(GameType::Tournament);
         LifeManager::UseLife(GameType::Tournament);
       },
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlayerWorld world;
    std::string newest = c.newest;
    // This value holds the present time, so it can only be built once the world exists. Two lives
    // used from a pool of 5 leave 3.
    if (newest.empty()) newest = "ann,3," + kelvra::TimeText::FormatUtc(PlayerWorld::Now());
    std::mutex mutex;
    std::condition_variable changed;
    int answered = 0;
    std::string applied;  // the value the server holds, in the order it applied the saves
    world.server.SetHandler(c.path, [&](const kelvra::RecordedRequest& r) {
      // This is a unique_lock because the wait below has to release the mutex; otherwise the
      // handler of the newer save could not get in to end the wait. The time limit keeps the test
      // from hanging if that save never comes.
      std::unique_lock lock(mutex);
      const std::string value = r.Field(c.field);
      // The older save waits until the newer one has been applied.
      if (value != newest) changed.wait_for(lock, std::chrono::seconds(5), [&] { return answered > 0; });
      // For the boosts the values are applied as 3:2, then the delayed 3:1, then 3:2 again from
      // the repeated save. Without that third request the server would be left with 3:1.
      applied = value;
      ++answered;
      changed.notify_all();
      return kelvra::ScriptedReply::Text(c.path.find("Tournament") != std::string::npos ? "true|ok" : "");
    });
    c.twoChanges();
    ASSERT_TRUE(world.WaitForRequests(3));
    // The handler writes applied under this mutex, so the test takes it too before reading.
    std::lock_guard lock(mutex);
    EXPECT_EQ(applied, newest);
    EXPECT_EQ(world.server.RequestCount(), 3u);
  }
}

}  // namespace
}  // namespace KelvraMatch

namespace KelvraMatch {
namespace {

// Surrounding white space and a single sign are accepted, but the rest must be digits to the end.
// Values outside 32 bits are refused instead of wrapped: 2147483648 is one above the maximum,
// while -2147483648 is exactly the minimum and still fits.
TEST(ValueText, ReadsOnlyWholeDecimalIntegers) {
  const std::pair<const char*, std::optional<std::int32_t>> cases[] = {
      {"42", 42},          {" 7\r", 7},       {"-3", -3},           {"+5", 5},
      {"", std::nullopt},  {"+-5", std::nullopt}, {"4.5", std::nullopt}, {"12abc", std::nullopt},
      {"0x10", std::nullopt}, {"2147483648", std::nullopt}, {"-2147483648", INT32_MIN},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(ValueText::ParseInt(text), value) << text;
  // The unsigned reader refuses a negative number and does not turn it into a large positive one.
  EXPECT_EQ(ValueText::ParseUnsigned("-1"), std::nullopt);
  EXPECT_EQ(ValueText::ParseUnsigned("9"), 9);
}

}  // namespace
}  // namespace KelvraMatch
