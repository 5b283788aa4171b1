// Replays: the bot's runs end alike when their logs are played again headless; logs changed after
// the game are refused; the replay gives the same verdicts on many threads at once; the level
// records what a player does (boosts, a continue) so that it plays again alike.
#include <gtest/gtest.h>

#include <random>
#include <thread>

#include "BoardFixture.h"
#include "board/LevelData.h"
#include "board/LevelReplay.h"
#include "bot/BoardReader.h"
#include "bot/BotRunner.h"
#include "bot/ChainPlanner.h"
#include "engine/core/Log.h"
#include "engine/core/Scenes.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "play/RunPlayback.h"
#include "scenes/SceneRegistry.h"

namespace KelvraMatch {
namespace {

struct BotRun {
  bool tournament = false;
  int level = 0;
  std::string levelText;
  BotRunResult result;
};

std::string LevelFile(bool tournament, int level) { return *ReadTextResource(LevelResourceName(tournament, level)); }

// The bot's runs of every shipped level: seed 1 at the game's 64 frames a second, seed 2 at 16
// (a replay steps the frames the log names).
const std::vector<BotRun>& BotRuns() {
  static const std::vector<BotRun> runs = [] {
    kelvra::LogCapture quiet;
    std::vector<BotRun> out;
    for (const auto& [seed, frameSec] : {std::pair{1, 1.0 / 64}, std::pair{2, 1.0 / 16}}) {
      BotRunner::Options options;
      options.frameSec = frameSec;
      BotRunner runner(options);
      for (int set = 0; set < 2; ++set)
        for (int level = 1; level <= CountLevels(set == 1); ++level)
          out.push_back({set == 1, level, LevelFile(set == 1, level), runner.Play(set == 1, level, seed)});
    }
    return out;
  }();
  return runs;
}

const BotRun& FirstWin(LIMIT limitType) {
  for (const BotRun& r : BotRuns()) {
    LevelData d;
    if (r.result.won && !ParseLevelText(r.levelText, GameIngredients(), d) && d.limitType == limitType) return r;
  }
  throw std::runtime_error("the bot won no level of that kind");
}

TEST(LevelReplay, TheBotsRunsOnEveryShippedLevelEndAlike) {
  int wins = 0;
  for (const BotRun& r : BotRuns()) {
    SCOPED_TRACE((r.tournament ? "tournament level " : "campaign level ") + std::to_string(r.level) + ", " +
                 r.result.ending + ", log " + r.result.playLog);
    ASSERT_FALSE(r.result.playLog.empty());
    const ReplayVerdict v = ReplayLevel(r.levelText, r.tournament, r.result.boardSeed, r.result.playLog);
    ASSERT_TRUE(v.valid) << v.reason << ": " << v.detail;
    EXPECT_EQ(v.won, r.result.won);
    EXPECT_EQ(v.score, r.result.score);
    EXPECT_EQ(v.stars, r.result.stars);
    EXPECT_EQ(v.moves, r.result.movesUsed);
    // Every input was taken in the frame the game took it: the replay wrote the same log.
    EXPECT_EQ(v.replayedLog, r.result.playLog);
    EXPECT_LE(v.gameSeconds, r.result.gameSec);
    EXPECT_GE(v.gameSeconds, v.logSeconds);
    wins += v.won ? 1 : 0;
  }
  EXPECT_GT(wins, static_cast<int>(BotRuns().size()) / 2);
}

// Rewrites a log input by input; `edit` may change an input or drop it (false).
std::string Rewrite(const std::string& text, const std::function<bool(std::size_t, PlayInput&)>& edit) {
  PlayLog in, out;
  EXPECT_EQ(ParsePlayLog(text, in), std::nullopt);
  out.Start(in.framesPerSecond());
  for (std::size_t i = 0; i < in.inputs().size(); ++i) {
    PlayInput p = in.inputs()[i];
    if (!edit(i, p)) continue;
    switch (p.kind) {
      case PlayInputKind::PreLevelBoost: out.AddPreLevelBoost(p.boost); break;
      case PlayInputKind::Chain: out.AddChain(p.timeMs, p.cells); break;
      case PlayInputKind::Boost:
        out.AddBoost(p.timeMs, p.boost, p.cells.empty() ? std::nullopt : std::optional<PlayCell>(p.cells[0]));
        break;
      case PlayInputKind::Continue: out.AddContinue(p.timeMs); break;
    }
  }
  EXPECT_FALSE(out.truncated());
  return out.Text();
}

TEST(LevelReplay, RefusesWhatWasNotPlayedOnThatBoard) {
  const BotRun& won = FirstWin(LIMIT::MOVES);
  const std::string& log = won.result.playLog;
  PlayLog parsed;
  ASSERT_EQ(ParsePlayLog(log, parsed), std::nullopt);
  const std::size_t last = parsed.inputs().size() - 1;
  const std::int64_t end = parsed.inputs()[last].timeMs;
  LevelData data;
  ASSERT_EQ(ParseLevelText(won.levelText, GameIngredients(), data), std::nullopt);
  const std::string tighter = [&] {   // the same level with one move less than the bot used
    std::string t = won.levelText;
    const std::string limit = "LIMIT 0/" + std::to_string(data.Limit);
    t.replace(t.find(limit), limit.size(), "LIMIT 0/" + std::to_string(won.result.movesUsed - 1));
    return t;
  }();
  const struct {
    const char* name;
    std::string level;
    std::uint64_t seed;
    std::string log;
    const char* why;   // in the verdict's detail
  } cases[] = {
      {"a square of the first chain moved to the far corner", won.levelText, won.result.boardSeed,
       Rewrite(log, [](std::size_t i, PlayInput& p) {
         if (i == 0 && p.kind == PlayInputKind::Chain) p.cells.back() = {p.cells[0].col == 0 ? 6 : 0, 7};
         return true;
       }),
       "cannot join the chain"},
      {"the first chain left out", won.levelText, won.result.boardSeed,
       Rewrite(log, [](std::size_t i, PlayInput&) { return i != 0; }), ""},
      {"the last chain left out", won.levelText, won.result.boardSeed,
       Rewrite(log, [last](std::size_t i, PlayInput&) { return i != last; }), "the log ends before the level does"},
      {"a chain after the win", won.levelText, won.result.boardSeed,
       log + ";c" + std::to_string(end + 20000) + ":" + log.substr(log.rfind(':') + 1), "after the level was won"},
      {"one move more than the level allows", tighter, won.result.boardSeed, log, "already lost"},
      {"another seed", won.levelText, won.result.boardSeed + 1, log, ""},
      {"another level's file", LevelFile(won.tournament, won.level + 1), won.result.boardSeed, log, ""},
      {"a bomb off the board", won.levelText, won.result.boardSeed,
       Rewrite(log, [](std::size_t i, PlayInput& p) {
         if (i == 0) p = PlayInput{PlayInputKind::Boost, p.timeMs, BoostType::Bomb, {{11, 11}}};
         return true;
       }),
       "cannot be used on that square"},
      {"a continue while the level is played", won.levelText, won.result.boardSeed,
       Rewrite(log, [](std::size_t i, PlayInput& p) {
         if (i == 1) p = PlayInput{PlayInputKind::Continue, p.timeMs, BoostType::None, {}};
         return true;
       }),
       "does not allow it"},
      {"every time cut to a tenth (a game played ten times faster)", won.levelText, won.result.boardSeed,
       Rewrite(log, [](std::size_t, PlayInput& p) {
         p.timeMs /= 10;
         return true;
       }),
       "does not allow it now"},
      {"a damaged log", won.levelText, won.result.boardSeed, log.substr(0, log.size() - 1) + "z", "play log refused"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ReplayVerdict v = ReplayLevel(c.level, won.tournament, c.seed, c.log);
    // Refused, or at least not the win the game had: the server takes neither.
    EXPECT_FALSE(v.valid && v.won && v.score == won.result.score) << v.detail;
    EXPECT_NE(v.detail.find(c.why), std::string::npos) << "valid " << v.valid << " won " << v.won << ": " << v.detail;
    if (!v.valid) EXPECT_FALSE(v.reason.empty());
  }
}

TEST(LevelReplay, GivesTheSameVerdictsOnManyThreadsAtOnce) {
  std::vector<const BotRun*> runs;
  for (const BotRun& r : BotRuns())
    if (runs.size() < 24) runs.push_back(&r);
  std::vector<ReplayVerdict> alone;
  for (const BotRun* r : runs) alone.push_back(ReplayLevel(r->levelText, r->tournament, r->result.boardSeed, r->result.playLog));
  constexpr int kThreads = 8;
  std::vector<std::vector<ReplayVerdict>> together(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      // Each thread starts at another run, so different levels are played side by side.
      for (std::size_t k = 0; k < runs.size(); ++k) {
        const BotRun* r = runs[(k + static_cast<std::size_t>(t) * 3) % runs.size()];
        together[t].push_back(ReplayLevel(r->levelText, r->tournament, r->result.boardSeed, r->result.playLog));
      }
    });
  for (auto& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t)
    for (std::size_t k = 0; k < runs.size(); ++k) {
      const std::size_t i = (k + static_cast<std::size_t>(t) * 3) % runs.size();
      SCOPED_TRACE("thread " + std::to_string(t) + ", run " + std::to_string(i));
      EXPECT_EQ(together[t][k].valid, alone[i].valid);
      EXPECT_EQ(together[t][k].won, alone[i].won);
      EXPECT_EQ(together[t][k].score, alone[i].score);
      EXPECT_EQ(together[t][k].gameSeconds, alone[i].gameSeconds);
    }
}

TEST(LevelReplay, AnAttemptsSeedDealsTheBoardAsTheReplayDealsIt) {
  // The bot dealt from a seed as a server issues it (--board-seed) plays a game that the replay of
  // that seed accepts as it ended.
  kelvra::LogCapture quiet;
  BotRunner runner(BotRunner::Options{});
  constexpr std::uint64_t kIssued = 18446744073709551557ull;   // any 64-bit number
  const BotRunResult r = runner.Play(false, 2, 1, kIssued);
  EXPECT_EQ(r.boardSeed, kIssued);
  const ReplayVerdict v = ReplayLevel(LevelFile(false, 2), false, kIssued, r.playLog);
  ASSERT_TRUE(v.valid) << v.detail;
  EXPECT_EQ(v.won, r.won);
  EXPECT_EQ(v.score, r.score);
  EXPECT_NE(runner.Play(false, 2, 1).playLog, r.playLog);   // without it, the board is another
}

TEST(LevelReplay, StopsAtItsTimeBudget) {
  const BotRun& won = FirstWin(LIMIT::MOVES);
  ReplayLimits limits;
  limits.cpuSeconds = 1e-4;
  const ReplayVerdict v = ReplayLevel(won.levelText, won.tournament, won.result.boardSeed, won.result.playLog, limits);
  EXPECT_FALSE(v.valid);
  EXPECT_NE(v.detail.find("budget"), std::string::npos) << v.detail;
}

// ---- a recorded run shown on the board

TEST(RunPlayback, TheWatchSceneShowsARecordedRunToItsEndAndKeepsNothing) {
  BotRunResult played;
  {
    kelvra::LogCapture quiet;
    BotRunner::Options options;
    options.frameSec = 1.0 / kGameFramesPerSecond;   // a run as the game records it
    BotRunner bot(options);
    played = bot.Play(false, 3, 7);
  }
  ASSERT_TRUE(played.won) << played.ending;
  kelvra::test::TestEngine te;
  te.engine.SetFixedFrame(1.0 / kGameFramesPerSecond);
  kelvra::Preferences::Instance().DeleteAll();
  RunPlayback::pending = RunPlayback::Run{RecordedRun{played.playLog, 3, played.boardSeed}, false, "ann"};
  RegisterGameScenes();
  kelvra::Scenes::Load("watch");
  te.Frames(2);
  LevelManager* lm = LevelManager::TryInstance();
  ASSERT_NE(lm, nullptr);
  ASSERT_TRUE(te.RunUntil([&] { return lm->gameStatus() == GameState::Playing; }, 10));
  // The watching player's touches draw nothing.
  kelvra::Input::PushPointerDown(lm->SquareCanvasCenter(0, 0));
  te.Frames(2);
  EXPECT_EQ(lm->chainLength(), 0);
  kelvra::Input::PushPointerUp(lm->SquareCanvasCenter(0, 0));
  ASSERT_TRUE(te.RunUntil([&] { return lm->gameStatus() == GameState::Win; }, 300));
  EXPECT_EQ(lm->score(), played.score);
  EXPECT_EQ(lm->stars(), played.stars);
  EXPECT_EQ(lm->playLog().Text(), played.playLog);   // every input where the game took it
  te.Frames(2);
  auto* caption = kelvra::Engine::Find("**/Watch/Caption")->GetComponent<kelvra::Text>();
  EXPECT_EQ(caption->text(), "ann won with " + std::to_string(played.score));
  for (const std::string& key : kelvra::Preferences::Instance().Keys())
    EXPECT_EQ(key.find("Campaign_"), std::string::npos) << key;   // no stars or score of the player's
  // Stop: back to the main menu.
  kelvra::Engine::Find("**/Watch/Stop")->GetComponent<kelvra::Button>()->Click();
  te.Frames(2);
  EXPECT_EQ(kelvra::Scenes::Active(), "login");
}

// ---- what the level records

using RecordedLevel = test::BoardTest;

TEST_F(RecordedLevel, ChainsBoostsAndAContinueAreRecordedAndPlayAgainAlike) {
  const std::string text = test::LevelText("MODE 0\nGETSTARS 1\nSIZE 6/6\nLIMIT 0/1\nCOLOR LIMIT 4\nSTARS 400/500/600\n",
                                           std::vector<std::string>(6, "11 11 11 11 11 11"));
  te.engine.SetFixedFrame(1.0 / kGameFramesPerSecond);   // as the game's clock
  lm->SetPreBoostCount(BoostType::Stripes, LevelManager::PreBoostAmount(BoostType::Stripes));
  Start(text);
  std::mt19937 rng(3);
  // The planner's best chain, or a short one of plain pieces.
  auto play = [&](bool best) {
    ASSERT_TRUE(te.RunUntil([&] { return lm->Settled(); }, 10));
    const BotBoard board = ReadBotBoard(*lm);
    BotChain chain = ChainPlanner().Best(board, rng);
    if (!best)
      for (const BotChain& c : ChainPlanner().Candidates(board))
        if (c.cells.size() == 3 && std::all_of(c.cells.begin(), c.cells.end(),
                                                [&](BotPos p) { return board.At(p).kind == ItemsTypes::NONE; }))
          chain = c;
    ASSERT_FALSE(chain.cells.empty());
    std::vector<std::pair<int, int>> cells;
    for (const BotPos& p : chain.cells) cells.push_back({p.col, p.row});
    Drag(cells);
    Settle();
  };
  play(false);   // the only move, too short: the level is lost
  ASSERT_TRUE(te.RunUntil([&] { return lm->gameStatus() == GameState::GameOver; }, 10)) << GameStateName(lm->gameStatus()) << " limit " << lm->limit() << " score " << lm->score() << " log " << lm->playLog().Text();
  te.RunFor(2);
  ASSERT_TRUE(lm->ContinueAfterLoss());
  EXPECT_EQ(lm->limit(), lm->settings().ExtraFailedMoves);
  te.RunFor(0.5);
  ASSERT_TRUE(lm->UseLimitBoost(BoostType::ExtraMoves));
  lm->ArmBoost(BoostType::Bomb);   // as the boost row arms it; the tap on a square sets it off
  Drag({{2, 2}});
  Settle();
  while (lm->gameStatus() == GameState::Playing) play(true);
  ASSERT_TRUE(te.RunUntil([&] { return lm->gameStatus() == GameState::Win; }, 60));

  const std::string log = lm->playLog().Text();
  PlayLog parsed;
  ASSERT_EQ(ParsePlayLog(log, parsed), std::nullopt);
  std::vector<PlayInputKind> kinds;
  for (const PlayInput& in : parsed.inputs()) kinds.push_back(in.kind);
  ASSERT_GE(kinds.size(), 5u) << log;
  EXPECT_EQ(std::vector<PlayInputKind>(kinds.begin(), kinds.begin() + 5),
            (std::vector<PlayInputKind>{PlayInputKind::PreLevelBoost, PlayInputKind::Chain, PlayInputKind::Continue,
                                        PlayInputKind::Boost, PlayInputKind::Boost}))
      << log;
  EXPECT_EQ(parsed.inputs()[4].cells, (std::vector<PlayCell>{{2, 2}})) << log;

  const ReplayVerdict v = ReplayLevel(text, false, lm->dealtSeed(), log);
  ASSERT_TRUE(v.valid) << v.detail;
  EXPECT_EQ(v.replayedLog, log);
  EXPECT_TRUE(v.won);
  EXPECT_EQ(v.score, lm->score());
  EXPECT_EQ(v.stars, lm->stars());
  EXPECT_EQ(v.moves, lm->moveID());
}

TEST_F(RecordedLevel, ALevelPlayedAgainRightAfterItsClockRanOutStartsCleanAndReplaysAlike) {
  // The clock runs out while the pieces of a chain are still going (their blocks not yet hit, the
  // bombs collected on their way to the goal icon), and the level is played again at once, as
  // the failed window's Again does. Nothing of the lost board reaches the new one.
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"pieces on blocks", test::LevelText("MODE 0\nGETSTARS 1\nSIZE 6/6\nLIMIT 1/10\nCOLOR LIMIT 3\nSTARS 90000/90001/90002\n",
                                           std::vector<std::string>(6, "21 21 21 21 21 21"))},
      {"bombs to collect", test::LevelText("MODE 5\nGETSTARS 1\nSIZE 6/6\nLIMIT 1/10\nCOLOR LIMIT 3\nSTARS 90000/90001/90002\nBOMBS 8/9\n",
                                           std::vector<std::string>(6, "11 11 11 11 11 11"))},
  };
  te.engine.SetFixedFrame(1.0 / kGameFramesPerSecond);
  std::mt19937 rng(5);
  auto playBest = [&] {
    ASSERT_TRUE(te.RunUntil([&] { return lm->Settled(); }, 10));
    const BotChain chain = ChainPlanner().Best(ReadBotBoard(*lm), rng);
    ASSERT_FALSE(chain.cells.empty());
    std::vector<std::pair<int, int>> cells;
    for (const BotPos& p : chain.cells) cells.push_back({p.col, p.row});
    Drag(cells);
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Start(c.text);
    te.RunFor(1.5);   // the bombs are dealt a second into play
    playBest();
    // The first pieces of the chain go: their score is in, the rest of their going is not.
    ASSERT_TRUE(te.RunUntil([&] { return lm->score() > 0; }, 5)) << lm->playLog().Text();
    lm->SetLimit(0);   // the clock's last second, mid-chain
    lm->CheckWinLose();
    ASSERT_EQ(lm->gameStatus(), GameState::GameOver);

    lm->RestartGame();
    Start(c.text);
    EXPECT_EQ(lm->score(), 0);
    EXPECT_EQ(lm->TargetBombs(), 0);
    playBest();
    ASSERT_TRUE(te.RunUntil([&] { return lm->gameStatus() == GameState::GameOver; }, 30));
    const ReplayVerdict v = ReplayLevel(c.text, false, lm->dealtSeed(), lm->playLog().Text());
    ASSERT_TRUE(v.valid) << v.detail;
    EXPECT_EQ(v.score, lm->score()) << lm->playLog().Text();
    EXPECT_EQ(v.replayedLog, lm->playLog().Text());
  }
}

}  // namespace
}  // namespace KelvraMatch
