// Tournament records, the list and progress of the manager, the progress save guard.
#include <gtest/gtest.h>

#include "engine/core/Time.h"
#include "common/DateTimes.h"
#include "player/PlayerWorld.h"
#include "tournament/TournamentManager.h"
#include "tournament/TourneyData.h"

namespace KelvraMatch {
namespace {

using std::chrono::hours;
using std::chrono::seconds;
using test::At;
using test::PlayerWorld;

// Runs each line through Parse() and compares the fields. The level, cost and minimum level are
// the eighth to tenth fields; text after them is ignored.
TEST(TourneyData, ReadsRecordLines) {
  struct Case {
    const char* name;
    std::string line;
    std::string id, shownName;
    bool available;
    std::vector<std::string> winners;
    // Expected text of winnerListData(): the names joined by ":", then a comma and the tournament
    // id, or nothing at all without winners.
    std::string winnerListData;
    int endLevel, cost, minLevel;
    // An unreadable start date does not refuse the record; startDate then equals EarliestTime().
    bool startReadable;
  };
  const Case cases[] = {
      {"all fields", "T1|Spring Cup|01/03/2024 10:00:00|31/03/2024 22:00:00|1||1|20|50|3|extra", "T1",
       "Spring Cup", true, {}, "", 20, 50, 3, true},
      {"empty name, 00 is available", "T2||01/03/2024 10:00:00|31/03/2024 22:00:00|00|ann,bob|5|9|0|0",
       "T2", "-", true, {"ann", "bob"}, "ann:bob,T2", 9, 0, 0, true},
      {"only 0 switches it off", "T3|x|01/03/2024 10:00:00|31/03/2024 22:00:00|0||1|2|3|4", "T3", "x",
       false, {}, "", 2, 3, 4, true},
      {"dashed date is unreadable", "T4|x|2024-03-01 10:00:00|31/03/2024 22:00:00|1||1|2|3|4", "T4", "x",
       true, {}, "", 2, 3, 4, false},
      {"short record keeps the defaults", "T5|x|y", "", "", false, {}, "", 0, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto t = TourneyData::Parse(c.line);
    ASSERT_TRUE(t.has_value());
    EXPECT_EQ(t->id, c.id);
    EXPECT_EQ(t->name, c.shownName);
    EXPECT_EQ(t->isAvailable, c.available);
    EXPECT_EQ(t->winnerList, c.winners);
    EXPECT_EQ(t->winnerListData(), c.winnerListData);
    EXPECT_EQ(t->endLevel, c.endLevel);
    EXPECT_EQ(t->cost, c.cost);
    EXPECT_EQ(t->minCampaignLevel, c.minLevel);
    EXPECT_EQ(t->startDate == EarliestTime(), !c.startReadable);
    EXPECT_EQ(t->currentLevel, 0);
    EXPECT_FALSE(t->isParticipating());
  }
  // The dates "b" and "c" are unreadable too, but it is the number "x" that refuses the record.
  // Parse() reports this as nullopt, the constructor by throwing, and "4.5" does not pass as a
  // whole number.
  EXPECT_EQ(TourneyData::Parse("T1|a|b|c|1||1|x|3|4"), std::nullopt);
  EXPECT_THROW(TourneyData("T1|a|b|c|1||1|2|3|4.5"), std::invalid_argument);
}

// Both ends are excluded: at 10:00:00 on the first day play is still closed, one second later it
// is open, and at 22:00:00 on the last day it is closed again.
TEST(TourneyData, PlayableOnlyStrictlyInsideItsTimes) {
  TourneyData t = *TourneyData::Parse("T|x|01/03/2024 10:00:00|31/03/2024 22:00:00|1||1|20|0|0");
  const auto start = At("01/03/2024 10:00:00"), end = At("31/03/2024 22:00:00");
  EXPECT_FALSE(t.CanBePlayed(start));
  EXPECT_TRUE(t.CanBePlayed(start + seconds(1)));
  EXPECT_TRUE(t.CanBePlayed(end - seconds(1)));
  EXPECT_FALSE(t.CanBePlayed(end));
  // One hour after the start lies inside the times, so only the flag can make the next answer
  // false.
  t.isAvailable = false;
  EXPECT_FALSE(t.CanBePlayed(start + hours(1)));
}

TEST(TourneyData, SortIndexPutsLaterEndsFirstAndWinnersBack) {
  auto make = [](const char* id, const char* end, const char* winners) {
    // The entries are shared pointers because CalcSortIndex() takes the list in that form and
    // tells the record itself from the others by identity.
    return std::make_shared<TourneyData>(*TourneyData::Parse(
        std::string(id) + "|x|01/03/2024 10:00:00|" + end + "|1|" + winners + "|1|9|0|0"));
  };
  auto a = make("A", "30/03/2024 10:00:00", ""), b = make("B", "20/03/2024 10:00:00", ""),
       c = make("C", "10/03/2024 10:00:00", "");
  std::vector<std::shared_ptr<TourneyData>> all = {a, b, c};
  for (auto& t : all) t->CalcSortIndex(all);
  // The values fit 4 taken off for each other record that ends earlier: A has two of them (-8), B
  // has one (-4) and C none (0). The lowest index sorts first.
  EXPECT_EQ(a->sortIdx, -8);
  EXPECT_EQ(b->sortIdx, -4);
  EXPECT_EQ(c->sortIdx, 0);
  EXPECT_EQ(a->CompareTo(b.get()), -1);
  EXPECT_EQ(c->CompareTo(b.get()), 1);
  EXPECT_EQ(a->CompareTo(nullptr), 0);

  a->winnerList = {"ann"};
  // sortIdx is a stored value, so it has to be worked out again after the winners change. One
  // winner lifts A from -8 to 0, level with C.
  a->CalcSortIndex(all);
  EXPECT_EQ(a->sortIdx, 0);

  // A copy with equal values is still another entry: only identity skips the record itself.
  auto twin = std::make_shared<TourneyData>(*b);
  std::vector<std::shared_ptr<TourneyData>> withTwin = {b, twin};
  b->CalcSortIndex(withTwin);
  EXPECT_EQ(b->sortIdx, 0);
}

// The tests reach these by index, so their order matters: T1 is open and has no winner, T2 already
// has a winner, and T3 is past its end on the tests' clock.
constexpr const char* kList =
    "T1|One|01/01/2026 00:00:00|01/01/2027 00:00:00|1||1|20|10|2\n"
    "T2|Two|01/01/2026 00:00:00|01/07/2026 00:00:00|1|ann|21|40|0|0\n"
    "T3|Three|01/01/2026 00:00:00|01/01/2026 12:00:00|1||41|60|0|0\n";

// Each line holds an id and a level, and counts only once a line break ends it, so a cut-off last
// line cannot set a wrong level.
TEST(TournamentManager, MergesProgressLinesEndedByALineBreak) {
  PlayerWorld world;
  TournamentManager::InitTournamentData("T1,3\n");  // no list yet: ignored
  ASSERT_TRUE(TournamentManager::ApplyTournamentList(kList));
  ASSERT_EQ(TournamentManager::tournamentList->size(), 3u);
  struct Case {
    const char* name;
    std::string raw;
    std::vector<int> levels;
  };
  // Expected levels stand in list order T1, T2, T3. In the third case each bad line is skipped by
  // itself, and "T1,7" after the blank line still counts.
  const Case cases[] = {
      {"two finished lines", "T1,3\nT2,5\n", {3, 5, 0}},
      {"the text after the last break is not taken", "T1,3\nT2,5", {3, 0, 0}},
      {"unknown ids, missing and bad levels are skipped", "TX,4\nT2\nT3,-1\nT3,x\n\nT1,7\n", {7, 0, 0}},
      {"windows line ends", "T3,2\r\n", {0, 0, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Levels are set back so that a result from one case cannot show up in the next.
    for (auto& t : *TournamentManager::tournamentList) t->currentLevel = 0;
    TournamentManager::InitTournamentData(c.raw);
    std::vector<int> levels;
    for (auto& t : *TournamentManager::tournamentList) levels.push_back(t->currentLevel);
    EXPECT_EQ(levels, c.levels);
  }
}

TEST(TournamentManager, QueriesAndSelection) {
  PlayerWorld world;
  EXPECT_TRUE(TournamentManager::GetActiveTournamentIds().empty());  // absent list reads as empty
  ASSERT_TRUE(TournamentManager::ApplyTournamentList(kList));
  // T2 drops out because it has a winner. T3 stays although its end has passed, so this query does
  // not look at the end time.
  EXPECT_EQ(TournamentManager::GetActiveTournamentIds(), (std::vector<std::string>{"T1", "T3"}));
  EXPECT_EQ(TournamentManager::GetMaxLevel("T2"), 40);
  // An unknown id does not fail: it gives 300 and leaves a log line.
  EXPECT_EQ(TournamentManager::GetMaxLevel("nope"), 300);
  EXPECT_TRUE(world.te.log.Contains("Get max level from tourid: nope Not found!"));

  TournamentManager::InitTournamentData("T2,7\n");
  // Selecting copies the entry's merged level into currentTournamentLevel and makes
  // selectedTourney point to the list entry itself, so later level updates show in the list as
  // well.
  TournamentManager::SetSelectedTourney(1);
  EXPECT_EQ(TournamentManager::currentTournamentLevel, 7);
  EXPECT_EQ(TournamentManager::selectedTourney, (*TournamentManager::tournamentList)[1]);
  TournamentManager::OnTournamentLevelUpdated(8);
  EXPECT_EQ((*TournamentManager::tournamentList)[1]->currentLevel, 8);  // the list entry itself
  TournamentManager::SetSelectedTourney(9);  // out of range: the selection stays
  EXPECT_EQ(TournamentManager::selectedTourney->id, "T2");

  // The world's clock stands at 10/06/2026 12:00: T2 ends in the future, T3 has ended.
  EXPECT_TRUE(TournamentManager::IsCurrentTournamentAvailable());
  // Clearing the flag does not change the answer: this check goes by the end time, unlike
  // CanBePlayed(), which also needs isAvailable.
  TournamentManager::selectedTourney->isAvailable = false;
  EXPECT_TRUE(TournamentManager::IsCurrentTournamentAvailable());
  TournamentManager::SetSelectedTourney(2);
  EXPECT_FALSE(TournamentManager::IsCurrentTournamentAvailable());
}

TEST(TournamentManager, LoadsTheListOnceUnlessForced) {
  PlayerWorld world;
  // A handler, unlike a queued reply, is not used up, so the first load and the forced one get the
  // same list.
  world.server.SetHandler("/Game/KelvraMatch/Admin.php", [](const kelvra::RecordedRequest&) {
    return kelvra::ScriptedReply::Text(std::string("true#") + kList + "#");
  });
  int done = 0;
  TournamentManager::Init([&] { ++done; }, false);
  ASSERT_TRUE(world.te.RunUntilOnline([&] { return done == 1; }));
  EXPECT_EQ(world.server.LastRequest().Field("action"), "GetTournamentList");
  ASSERT_EQ(TournamentManager::tournamentList->size(), 3u);
  TournamentManager::InitTournamentData("T1,4\n");

  // The callback runs inside Init() here, which is why done is checked without stepping the
  // engine.
  TournamentManager::Init([&] { ++done; }, false);  // already loaded: at once, no request
  EXPECT_EQ(done, 2);
  EXPECT_EQ(world.server.RequestCount(), 1u);

  // The forced load replaces the entries, so the level 4 merged into T1 is back at 0 afterwards.
  TournamentManager::Init([&] { ++done; }, true);  // sign-out reload drops merged progress
  ASSERT_TRUE(world.te.RunUntilOnline([&] { return done == 3; }));
  EXPECT_EQ((*TournamentManager::tournamentList)[0]->currentLevel, 0);
}

TEST(TournamentManager, UnusableListRepliesChangeNothing) {
  PlayerWorld world;
  ASSERT_TRUE(TournamentManager::ApplyTournamentList(kList));
  // This copies the pointers, not the records, so the comparison below holds only if the list
  // still has the very same entries; an equal list built anew would fail it.
  const auto before = *TournamentManager::tournamentList;
  // The first reply is a refusal. The second is accepted by the server but has "many" as its end
  // level, and one unreadable number makes the whole list unusable.
  const char* replies[] = {
      "false#maintenance#",
      "true#T9|x|01/01/2026 00:00:00|01/01/2027 00:00:00|1||1|many|0|0#",
  };
  for (const char* reply : replies) {
    SCOPED_TRACE(reply);
    world.server.SetHandler("/Game/KelvraMatch/Admin.php",
                            [reply](const kelvra::RecordedRequest&) { return kelvra::ScriptedReply::Text(reply); });
    // Without this the requests of the previous round would already satisfy the wait below.
    world.server.ClearRequests();
    bool done = false;
    TournamentManager::Init([&] { done = true; }, true);
    ASSERT_TRUE(world.WaitForRequests(1));
    world.te.Frames(2);
    EXPECT_FALSE(done);
    EXPECT_EQ(*TournamentManager::tournamentList, before);
  }
  // A short record is logged and kept with default values.
  ASSERT_TRUE(TournamentManager::ApplyTournamentList("T1|x\n"));
  EXPECT_EQ(TournamentManager::tournamentList->size(), 1u);
  EXPECT_TRUE(world.te.log.Contains("TourneyData error!"));
}

// The wait is measured on the virtual clock from lastSavedTournament, which is set to the present
// moment to start the test.
TEST(TournamentProgressSave, WaitsFiveSecondsAfterTheLastResult) {
  PlayerWorld world("cat");
  ASSERT_TRUE(TournamentManager::ApplyTournamentList(kList));
  TournamentManager::SetSelectedTourney(0);
  SaveManager::lastSavedTournament = static_cast<float>(kelvra::Time::Unscaled());

  TournamentManager::SaveProgress();  // the last result came just now
  world.te.RunFor(4.9);
  TournamentManager::SaveProgress();
  world.te.Frames(3);
  EXPECT_EQ(world.server.RequestCount(), 0u);
  EXPECT_EQ(TournamentManager::currentTournamentLevel, 0);

  // About 5.4 seconds have now passed since the start. The attempt at 4.9 seconds did not begin a
  // new wait, or this one would still be held back.
  world.te.RunFor(0.5);
  TournamentManager::SaveProgress();  // more than 5 s: sent, entering the player
  ASSERT_TRUE(world.WaitForRequests(1));
  EXPECT_EQ(world.TournamentCalls(), (std::vector<std::string>{"SaveTournament cat,T1"}));
  EXPECT_TRUE(world.te.log.Contains("SavedTour=> cat,T1"));
  // A successful save raises the level from 0 to 1, both in the manager and in the selected entry.
  EXPECT_EQ(TournamentManager::currentTournamentLevel, 1);
  EXPECT_EQ(TournamentManager::selectedTourney->currentLevel, 1);

  // The result that just came started the five seconds again, so the request count stays at 1.
  TournamentManager::SaveProgress();  // right after that result: nothing
  world.te.Frames(3);
  EXPECT_EQ(world.server.RequestCount(), 1u);

  // A refusal reports the level unchanged.
  world.server.SetHandler("/Game/KelvraMatch/Tournament.php",
                          [](const kelvra::RecordedRequest&) { return kelvra::ScriptedReply::Text("false|closed"); });
  world.te.RunFor(5.5);
  TournamentManager::SaveProgress();
  ASSERT_TRUE(world.WaitForRequests(2));
  EXPECT_EQ(TournamentManager::currentTournamentLevel, 1);
}

}  // namespace
}  // namespace KelvraMatch
