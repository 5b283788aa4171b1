// The play log's text form: what it writes, what it reads back, and what it refuses.
#include <gtest/gtest.h>

#include "board/PlayLog.h"

namespace KelvraMatch {
namespace {

TEST(PlayLog, WritesEveryKindOfInputInItsTextForm) {
  PlayLog log;
  log.Start(64);
  log.AddPreLevelBoost(BoostType::Stripes);
  log.AddPreLevelBoost(BoostType::Colorful_bomb);
  log.AddChain(2140, {{0, 0}, {1, 1}, {2, 1}});
  log.AddBoost(3000, BoostType::ExtraMoves);
  log.AddBoost(5020, BoostType::Bomb, PlayCell{4, 11});
  log.AddContinue(9000);
  log.AddChain(9000, {{10, 3}, {11, 4}, {10, 5}, {9, 5}});
  EXPECT_FALSE(log.truncated());
  EXPECT_EQ(log.Text(), "K1;f64;p1;p4;c2140:001121;b3000:0;b5020:3:4b;r9000;c9000:a3b4a595");

  PlayLog back;
  ASSERT_EQ(ParsePlayLog(log.Text(), back), std::nullopt);
  EXPECT_EQ(back.inputs(), log.inputs());
  EXPECT_EQ(back.Text(), log.Text());
  EXPECT_EQ(back.framesPerSecond(), 64);

  PlayLog empty;
  ASSERT_EQ(ParsePlayLog("K1;f32", empty), std::nullopt);
  EXPECT_TRUE(empty.inputs().empty());
  // An input names the frame of its time: 15.625 ms a frame at 64 frames a second.
  EXPECT_EQ(PlayLog::FrameOf(0, 64), 0);
  EXPECT_EQ(PlayLog::FrameOf(16, 64), 1);
  EXPECT_EQ(PlayLog::FrameOf(2141, 64), 137);
  EXPECT_EQ(PlayLog::FrameOf(94, 32), 3);
}

TEST(PlayLog, RefusesTextNotInItsExactForm) {
  const struct {
    const char* why;
    std::string text;
  } cases[] = {
      {"empty", ""},
      {"another version", "K2;f64;c10:001020"},
      {"no separator after the version", "K1f64;c10:001020"},
      {"no frame rate", "K1;c10:001020"},
      {"a frame rate no replay steps", "K1;f60;c10:001020"},
      {"a frame rate with a leading zero", "K1;f064;c10:001020"},
      {"the frame rate twice", "K1;f64;f64;c10:001020"},
      {"an empty entry", "K1;f64;;c10:001020"},
      {"a trailing separator", "K1;f64;c10:001020;"},
      {"an unknown kind", "K1;f64;x10:001020"},
      {"a time with a leading zero", "K1;f64;c010:001020"},
      {"a signed time", "K1;f64;c-10:001020"},
      {"a time past a day", "K1;f64;c86400001:001020"},
      {"a time of many digits", "K1;f64;c99999999999999999999999:001020"},
      {"times that go back", "K1;f64;c500:001020;c499:001020"},
      {"a chain of two squares", "K1;f64;c10:0010"},
      {"a chain with half a square", "K1;f64;c10:00102"},
      {"a chain with a square twice", "K1;f64;c10:00101000"},
      {"a square outside any board", "K1;f64;c10:00c010"},
      {"an upper-case digit", "K1;f64;c10:00A010"},
      {"a chain without a time", "K1;f64;c:001020"},
      {"a square boost without its square", "K1;f64;b10:3"},
      {"a limit boost with a square", "K1;f64;b10:0:11"},
      {"a pre-level boost used on the board", "K1;f64;b10:1"},
      {"an unlimited-play grant as a boost", "K1;f64;b10:10"},
      {"a boost square of three digits", "K1;f64;b10:3:111"},
      {"a pre-level boost that is not one", "K1;f64;p3"},
      {"a pre-level boost twice", "K1;f64;p1;p1"},
      {"a pre-level boost after play began", "K1;f64;c10:001020;p1"},
      {"a continue with a square", "K1;f64;r10:11"},
      {"a blank inside", "K1;f64;c10: 001020"},
      {"a line end", "K1;f64;c10:001020\n"},
      {"over the size limit", "K1" + std::string(PlayLog::kMaxBytes, 'x')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    PlayLog log;
    log.Start(64);
    log.AddChain(1, {{0, 0}, {0, 1}, {0, 2}});
    const PlayLog before = log;
    EXPECT_NE(ParsePlayLog(c.text, log), std::nullopt);
    EXPECT_EQ(log.Text(), before.Text());   // a refused text leaves the log as it was
  }
}

TEST(PlayLog, StopsAtItsSizeLimitAndSaysSo) {
  PlayLog log;
  log.Start(64);
  std::vector<PlayCell> longChain;
  for (int r = 0; r < 12; ++r) longChain.push_back({r % 2, r});
  std::int64_t t = 0;
  while (!log.truncated()) log.AddChain(t += 1500, longChain);
  EXPECT_LE(log.Text().size(), PlayLog::kMaxBytes);
  const auto kept = log.inputs().size();
  log.AddContinue(t + 10);   // nothing more is kept once an input was lost
  EXPECT_EQ(log.inputs().size(), kept);
  PlayLog back;
  EXPECT_EQ(ParsePlayLog(log.Text(), back), std::nullopt);

  PlayLog unstarted;   // a level not on fixed frames writes no log a replay could follow
  unstarted.AddChain(100, {{0, 0}, {0, 1}, {0, 2}});
  EXPECT_TRUE(unstarted.truncated());

  PlayLog wrong;
  wrong.Start(64);
  wrong.AddChain(100, {{0, 0}, {0, 1}, {0, 2}});
  wrong.AddChain(50, {{0, 0}, {0, 1}, {0, 2}});   // a clock that went back is a fault of the recorder
  EXPECT_TRUE(wrong.truncated());
  EXPECT_EQ(wrong.inputs().size(), 1u);
}

}  // namespace
}  // namespace KelvraMatch
