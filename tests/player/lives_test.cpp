// Lives: the regeneration step, spends and grants with the saves they send, the lives widget.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "engine/core/Node.h"
#include "engine/ui/Text.h"
#include "common/DateTimes.h"
#include "player/PlayerWorld.h"
#include "ui/LifesUI.h"

namespace KelvraMatch {
namespace {

using std::chrono::seconds;
using test::PlayerWorld;

// Records the reports in the order they arrive. The lists are declared before the subscriptions,
// so they exist before the first report and outlive the connections. The callbacks hold this
// object's address, so it must not be copied or moved.
struct Reports {
  std::vector<std::pair<GameType, int>> lives;
  std::vector<std::pair<GameType, long long>> times;
  kelvra::Subscription a = LifeManager::OnLifeChanged.Connect(
      [this](GameType t, int n) { lives.emplace_back(t, n); });
  kelvra::Subscription b = LifeManager::OnTimeChanged.Connect(
      [this](GameType t, LifeManager::Seconds s) { times.emplace_back(t, s.count()); });
};

TEST(LifeRegeneration, CountsWholeIntervalsAndCarriesTheRest) {
  struct Case {
    const char* name;
    int lives;
    double refAgoSec;  // reference time this long before the step (negative: ahead of now)
    int livesAfter;
    double refAgoAfterSec;
    std::vector<int> lifeReports;
    long long countdownSec;  // the one countdown report of the step
  };
  // In the first case 65 minutes are 3900 s, or two intervals of 1800 s and 300 s over: 3 + 2 = 5
  // lives, a reference 300 s back and 1500 s to go. With 10 hours and 7 s the pool stops at 5, yet
  // the remainder of 7 s is kept. A reference 600 s ahead gives 1800 + 600 = 2400 s to wait.
  const Case cases[] = {
      {"65 minutes at 3", 3, 65 * 60, 5, 5 * 60, {5}, 25 * 60},
      {"exactly 1800 s is not enough", 2, 1800, 2, 1800, {}, 1800},
      {"just past 1800 s", 2, 1801, 3, 1, {3}, 1799},
      {"one interval and a half at 0", 0, 2700, 1, 900, {1}, 900},
      {"hours away fill the pool", 1, 10 * 3600 + 7, 5, 7, {5}, 1793},
      {"reference ahead of now", 2, -600, 2, -600, {}, 2400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlayerWorld world;
    // The step does nothing while this flag is set, and a new world starts with it set.
    SaveManager::isLoadingLifes = false;
    const auto now = PlayerWorld::Now() + seconds(10);  // lastSec lies more than 1 s back
    auto& item = *LifeManager::GetItem(GameType::Campaign);
    item.SetLifes(c.lives);
    item.lastUsedLife = now - std::chrono::duration_cast<kelvra::DateTime::duration>(
                                  std::chrono::duration<double>(c.refAgoSec));
    // Subscribed only after the pool has been prepared, so the lists hold nothing but the reports
    // of the step.
    Reports reports;
    LifeManager::RegenerateStep(now);

    EXPECT_EQ(item.lifes(), c.livesAfter);
    EXPECT_DOUBLE_EQ(SecondsBetween(item.lastUsedLife, now), c.refAgoAfterSec);
    std::vector<std::pair<GameType, int>> expected;
    for (int n : c.lifeReports) expected.emplace_back(GameType::Campaign, n);
    EXPECT_EQ(reports.lives, expected);
    // The step that fills the pool still sends one countdown report. Only later steps are silent.
    ASSERT_EQ(reports.times.size(), 1u);
    EXPECT_EQ(reports.times[0], std::make_pair(GameType::Campaign, c.countdownSec));

    // Reports come once a second at most, and a full pool reports nothing more.
    LifeManager::RegenerateStep(now + std::chrono::milliseconds(500));
    EXPECT_EQ(reports.times.size(), 1u);
    LifeManager::RegenerateStep(now + seconds(2));
    // A full pool stays at one report. Any other gets its second, because 2 s have passed since
    // the first.
    EXPECT_EQ(reports.times.size(), c.livesAfter == 5 ? 1u : 2u);
  }
}

// Steps of a calm screen (about 11 a second) do not fall on the second: every second left is
// still reported, none skipped (a report only once a full second after the last one drifted, and
// then jumped two seconds now and then).
TEST(LifeRegeneration, EverySecondLeftIsReportedAtTheCalmFrameRate) {
  PlayerWorld world;
  SaveManager::isLoadingLifes = false;
  const auto start = PlayerWorld::Now();
  auto& item = *LifeManager::GetItem(GameType::Campaign);
  item.SetLifes(3);
  item.lastUsedLife = start - seconds(100);
  Reports reports;
  for (int frame = 0; frame <= 11 * 30; ++frame)
    LifeManager::RegenerateStep(start + std::chrono::milliseconds(frame * 90));
  ASSERT_GE(reports.times.size(), 2u);
  for (std::size_t i = 1; i < reports.times.size(); ++i)
    EXPECT_EQ(reports.times[i - 1].second - reports.times[i].second, 1) << "report " << i;
  EXPECT_EQ(reports.times.back().second, 1800 - 100 - 29);
}

TEST(LifeRegeneration, ReferenceAheadOfNowWaitsUntilPassedByMoreThanAnInterval) {
  PlayerWorld world;
  SaveManager::isLoadingLifes = false;
  const auto now = PlayerWorld::Now();
  auto& item = *LifeManager::GetItem(GameType::Tournament);
  item.SetLifes(1);
  item.lastUsedLife = now + seconds(600);
  // The reference is at 600 s, so 2400 s is exactly one interval past it and gives nothing. One
  // second more passes the strict limit and adds the life.
  LifeManager::RegenerateStep(now + seconds(2400));
  EXPECT_EQ(item.lifes(), 1);
  LifeManager::RegenerateStep(now + seconds(2401));
  EXPECT_EQ(item.lifes(), 2);
}

TEST(LifeRegeneration, NothingHappensWhileLivesAreLoading) {
  PlayerWorld world;
  ASSERT_TRUE(SaveManager::isLoadingLifes);
  auto& item = *LifeManager::GetItem(GameType::Campaign);
  item.SetLifes(0);
  // Two hours back is worth several lives, so a step that ignored the flag would show.
  item.lastUsedLife = PlayerWorld::Now() - seconds(7200);
  Reports reports;
  // Runs real frames instead of calling the step, so the component's own update is tested as well.
  world.te.RunFor(3.0);
  EXPECT_EQ(item.lifes(), 0);
  EXPECT_TRUE(reports.times.empty());
}

// The quote in the name shows where escaping applies: it is doubled in the SQL statements but left
// as it is in the tournament data and the preference keys.
TEST(Lives, SpendsAndGrantsSendTheirSaves) {
  PlayerWorld world("o'neil");
  SaveManager::isLoadingLifes = false;
  const auto t0 = PlayerWorld::Now();
  const std::string t0Text = kelvra::TimeText::FormatUtc(t0);
  Reports reports;

  LifeManager::UseLife(GameType::Campaign);  // full pool: the wait starts now
  EXPECT_EQ(LifeManager::GetLife(GameType::Campaign), 4);
  EXPECT_EQ(LifeManager::GetItem(GameType::Campaign)->lastUsedLife, t0);
  LifeManager::UseLife(GameType::Campaign);  // the running countdown goes on
  EXPECT_EQ(LifeManager::GetItem(GameType::Campaign)->lastUsedLife, t0);
  // 3 + 5 is cut to the pool size of 5. The reference time does not move, so this save still
  // carries t0.
  LifeManager::AddLife(GameType::Campaign, 5, true);
  LifeManager::AddLife(GameType::Campaign, 1, false);  // nothing sent
  LifeManager::UseLife(GameType::Tournament);
  for (int i = 0; i < 5; ++i) LifeManager::UseLife(GameType::Tournament);  // the last one is on 0

  // Three campaign saves, for 4, 3 and 5 lives, and five tournament saves, for 4 down to 0, make
  // 8. The unsent grant and the spend on the empty pool add none.
  ASSERT_TRUE(world.WaitForRequests(8));
  const std::string user = "WHERE username = 'o''neil'";
  // Saves travel side by side, so the server may see them in any order (the newest maybe twice).
  EXPECT_EQ(test::Distinct(world.Statements()),
            test::Distinct({
                "UPDATE playerData SET lifes = 4, lastChangedLife = '" + t0Text + "' " + user,
                "UPDATE playerData SET lifes = 3, lastChangedLife = '" + t0Text + "' " + user,
                "UPDATE playerData SET lifes = 5, lastChangedLife = '" + t0Text + "' " + user,
            }));
  std::vector<std::string> tournamentSaves;
  // One save per successful spend, each with the time of the first, since later spends do not
  // restart the countdown.
  for (int n = 4; n >= 0; --n)
    tournamentSaves.push_back("SaveTournamentLifes o'neil," + std::to_string(n) + "," + t0Text);
  EXPECT_EQ(test::Distinct(world.TournamentCalls()), test::Distinct(tournamentSaves));
  EXPECT_EQ(LifeManager::GetLife(GameType::Tournament), 0);

  auto& prefs = kelvra::Preferences::Instance();
  // The fallback of -1 cannot be a real count, so a missing entry is not taken for an empty pool.
  EXPECT_EQ(prefs.GetInt("Lifes_Campaign_o'neil", -1), 5);
  EXPECT_EQ(prefs.GetString("LastChangedLife_Campaign_o'neil"), t0Text);
  EXPECT_EQ(prefs.GetInt("Lifes_Tournament_o'neil", -1), 0);
  // The spend on an empty pool raised nothing.
  EXPECT_EQ(reports.lives.back(), std::make_pair(GameType::Tournament, 0));
  // Six spends were made on five lives. The fifth reported 0, and the sixth must not report it
  // again.
  EXPECT_EQ(std::count(reports.lives.begin(), reports.lives.end(), std::make_pair(GameType::Tournament, 0)), 1);
  EXPECT_TRUE(world.te.log.Contains("Use life Tournament"));
  EXPECT_TRUE(world.te.log.Contains("AddLife life Campaign"));
}

TEST(Lives, LoadedPoolsAreClampedAndDefaulted) {
  PlayerWorld world;
  const auto now = PlayerWorld::Now();
  struct Case {
    const char* name;
    std::string count, time;
    int lives;
    bool refIsNow;
  };
  const std::string past = kelvra::TimeText::FormatUtc(now - std::chrono::hours(3));
  // The count and the time are judged separately: a bad time keeps the count of 2, and a count of
  // 7 is cut to 5 while its time is kept.
  const Case cases[] = {
      {"empty count and time", "", "", 5, true},
      {"above the pool", "7", past, 5, false},
      {"below zero", "-3", past, 0, false},
      // Neither may fill the pool at once nor stall it until some far date: the wait starts now.
      {"unreadable time", "2", "2026-02-01 10:00:00", 2, true},
      {"time in the future", "2", kelvra::TimeText::FormatUtc(now + std::chrono::hours(30)), 2, true},
      {"unreadable count", "many", "", 5, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SaveManager::LoadLife(GameType::Campaign, c.count, c.time);
    const auto& item = *LifeManager::GetItem(GameType::Campaign);
    EXPECT_EQ(item.lifes(), c.lives);
    // The virtual clock stands still during the loop, so an exact comparison with now is possible.
    // Where the flag is false, the stored time must have been kept.
    EXPECT_EQ(item.lastUsedLife == now, c.refIsNow);
  }
  EXPECT_TRUE(SaveManager::isLoadingLifes);  // only the tournament pool ends the loading
  SaveManager::LoadTourLife("");
  EXPECT_EQ(LifeManager::GetLife(GameType::Tournament), 5);
  EXPECT_EQ(LifeManager::GetItem(GameType::Tournament)->lastUsedLife, now);
  EXPECT_FALSE(SaveManager::isLoadingLifes);
  // The tournament pool arrives as one text, with the count and the time separated by a comma. The
  // empty text above gives a full pool that starts now.
  SaveManager::LoadTourLife("3,10/06/2026 11:00:00");
  EXPECT_EQ(LifeManager::GetLife(GameType::Tournament), 3);
  EXPECT_EQ(LifeManager::GetItem(GameType::Tournament)->lastUsedLife, test::At("10/06/2026 11:00:00"));
}

// Sets the process time zone; the zone must be known (its UTC offset is checked).
void SetZone(const char* zone, long offsetSec) {
  ::setenv("TZ", zone, 1);
  ::tzset();
  // Any instant serves to read the offset, as these zones have no daylight saving.
  std::time_t t = 0;
  std::tm local{};
  ::localtime_r(&t, &local);
  // An unknown zone name can quietly behave like UTC, and the test would then pass without having
  // changed zones.
  ASSERT_EQ(local.tm_gmtoff, offsetSec) << zone << " is not a known zone here";
}

TEST(Lives, TheSameInstantGivesTheSameLivesInEveryTimeZone) {
  const char* tzAtStart = std::getenv("TZ");
  const std::string savedTz = tzAtStart ? tzAtStart : "";
  struct Zone {
    const char* name;
    long offsetSec;
  };
  const Zone east{"Etc/GMT-14", 14 * 3600}, west{"Etc/GMT+12", -12 * 3600};
  for (const auto& [from, to] : {std::pair{east, west}, std::pair{west, east}}) {
    SCOPED_TRACE(std::string(from.name) + " to " + to.name);
    PlayerWorld world;
    SaveManager::isLoadingLifes = false;
    SetZone(from.name, from.offsetSec);
    LifeManager::UseLife(GameType::Campaign);  // 4 left, the wait starts now
    const std::string saved = kelvra::Preferences::Instance().GetString(
        SaveManager::GetLastChangedLifeKey(GameType::Campaign));
    const auto spentAt = PlayerWorld::Now();

    SetZone(to.name, to.offsetSec);  // a flight across the date line, then the next sign-in
    SaveManager::LoadLife(GameType::Campaign, "4", saved);
    EXPECT_EQ(LifeManager::GetItem(GameType::Campaign)->lastUsedLife,
              std::chrono::floor<seconds>(spentAt));  // the text holds whole seconds
    world.te.RunFor(29 * 60.0, 0.5);
    EXPECT_EQ(LifeManager::GetLife(GameType::Campaign), 4) << "the move refilled a life";
    world.te.RunFor(2 * 60.0, 0.5);
    EXPECT_EQ(LifeManager::GetLife(GameType::Campaign), 5) << "the move stalled the lives";
  }
  if (savedTz.empty()) {
    ::unsetenv("TZ");
  } else {
    ::setenv("TZ", savedTz.c_str(), 1);
  }
  ::tzset();
}

TEST(Lives, OneObjectRunsTheStepAcrossScenes) {
  PlayerWorld world;
  LifeManager* first = LifeManager::TryInstance();
  ASSERT_NE(first, nullptr);
  auto& extra = world.te.Root().AddChild("Another");
  extra.AddComponent<LifeManager>();
  world.te.Step();
  EXPECT_EQ(LifeManager::TryInstance(), first);
  EXPECT_EQ(LifeManager::lifeItems.size(), 2u);
  EXPECT_EQ(&LifeManager::EnsureExists(world.te.Root()), first);
}

TEST(LifesUI, ShowsTheCountdownOfItsPoolOnTheVirtualClock) {
  PlayerWorld world;
  SaveManager::isLoadingLifes = false;
  LifesUI& ui = LifesUI::Build(world.te.Root(), GameType::Campaign, 0, 0);
  // Both widgets hear the same events, so the second one shows whether a widget ignores the
  // reports of the other pool.
  LifesUI& other = LifesUI::Build(world.te.Root(), GameType::Tournament, 0, 100);
  world.te.RunFor(2.0);
  EXPECT_EQ(ui.lifeText->text(), "5");

  LifeManager::UseLife(GameType::Campaign);
  world.te.Step();
  EXPECT_EQ(ui.lifeText->text(), "4");
  EXPECT_EQ(ui.countdownText->text(), "30:00");
  // Reports come at most once a second, so slightly more than a second is run to be sure of the
  // next one.
  world.te.RunFor(1.1);
  EXPECT_EQ(ui.countdownText->text(), "29:59");
  EXPECT_EQ(other.lifeText->text(), "5");
  EXPECT_EQ(other.countdownText->text(), "Full");

  // Together with the 1.1 s above this passes 1800 s, which the strict limit needs before it gives
  // the life.
  world.te.RunFor(30 * 60.0, 0.25);
  EXPECT_EQ(ui.lifeText->text(), "5");
  EXPECT_EQ(ui.countdownText->text(), "Full");
  EXPECT_TRUE(world.te.log.Contains("OnLifeChanged Campaign : 5"));
}

// The main menu's campaign lives while a grant runs: "---" and the grant's time left (as the
// campaign bar shows them, not "5 Full"), ticking each second; the lives again once it has run
// out. A tournament widget keeps its pool.
TEST(LifesUI, TheCampaignWidgetShowsARunningGrant) {
  PlayerWorld world;
  SaveManager::isLoadingLifes = false;
  LifesUI& ui = LifesUI::Build(world.te.Root(), GameType::Campaign, 0, 0);
  LifesUI& other = LifesUI::Build(world.te.Root(), GameType::Tournament, 0, 100);
  world.te.Step();
  SaveManager::unlimitedPlay = UnlimitedPlay();
  SaveManager::unlimitedPlay->duration = 8;  // 8 minutes, 53 s of which have gone
  SaveManager::unlimitedPlay->usedTime = PlayerWorld::Now() - seconds(53);
  SaveManager::onUnlimitedPlayChanged.Invoke();
  EXPECT_EQ(ui.lifeText->text(), "---");
  EXPECT_EQ(ui.countdownText->text(), "0:7:7");
  world.te.RunFor(1.0, 1.0 / 12.0);
  EXPECT_EQ(ui.countdownText->text(), "0:7:6");
  EXPECT_EQ(other.lifeText->text(), "5");
  EXPECT_EQ(other.countdownText->text(), "Full");
  world.te.RunFor(7 * 60 + 7, 0.25);
  EXPECT_EQ(ui.lifeText->text(), "5");
  EXPECT_EQ(ui.countdownText->text(), "Full");
}

TEST(LifesUI, FormatsMinutesAndSeconds) {
  // 1745 s is 29 * 60 + 5. Whole hours are dropped: 3661 s is 61 minutes and 1 second and shows as
  // 01:01.
  const std::pair<long long, const char*> cases[] = {
      {1800, "30:00"}, {1745, "29:05"}, {59, "00:59"}, {0, "00:00"}, {3600 + 61, "01:01"}};
  for (auto [sec, text] : cases) EXPECT_EQ(LifesUI::FormatCountdown(seconds(sec)), text) << sec;
}

}  // namespace
}  // namespace KelvraMatch
