#include "board/LevelReplay.h"

#include <time.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

#include "board/LevelData.h"
#include "board/LevelManager.h"
#include "board/Square.h"
#include "common/Theme.h"
#include "engine/audio/AudioOutput.h"
#include "engine/audio/MusicBase.h"
#include "engine/audio/SoundBase.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Time.h"
#include "engine/io/Preferences.h"

namespace KelvraMatch {

namespace {

constexpr const char* kNotVerified = "This result could not be verified";
constexpr const char* kUnreadable = "The record of this game could not be read";
constexpr const char* kTooSlow = "This result could not be checked in time, please try again";

// Game time the replay runs on after the log's last input before it gives up on an end.
constexpr double kTailSec = 600.0;

const char* KindName(PlayInputKind k) {
  switch (k) {
    case PlayInputKind::PreLevelBoost: return "pre-level boost";
    case PlayInputKind::Chain: return "chain";
    case PlayInputKind::Boost: return "boost";
    case PlayInputKind::Continue: return "continue";
  }
  return "input";
}

// CPU time of this thread: the budget counts the replay's own work, not a busy machine's.
double ThreadCpuSeconds() {
#ifdef CLOCK_THREAD_CPUTIME_ID
  timespec ts{};
  if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts) == 0) return static_cast<double>(ts.tv_sec) + ts.tv_nsec * 1e-9;
#endif
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The game around a replayed level: no lives, boosts, windows or store; the game type only.
class ReplayHost : public LevelHost {
 public:
  explicit ReplayHost(bool tournament) : tournament_(tournament) {}
  std::string GameTypeName() const override { return tournament_ ? "Tournament" : "Campaign"; }
  const std::vector<CollectedIngredients>& IngredientDefinitions() const override { return GameIngredients(); }

 private:
  bool tournament_;
};

ReplayVerdict ReplayHere(std::string_view levelText, bool tournament, std::uint64_t seed, std::string_view playLog,
                         const ReplayLimits& limits) {
  ReplayVerdict verdict;
  auto refuse = [&verdict](const char* reason, std::string detail) {
    verdict.valid = false;
    verdict.won = false;
    verdict.reason = reason;
    verdict.detail = std::move(detail);
    return verdict;
  };
  const double cpuStart = ThreadCpuSeconds();
  PlayLog log;
  if (auto err = ParsePlayLog(playLog, log)) return refuse(kUnreadable, "play log refused: " + *err);
  LevelData level;
  if (auto err = ParseLevelText(levelText, GameIngredients(), level)) return refuse(kNotVerified, "level file refused: " + *err);
  if (!log.inputs().empty()) verdict.logSeconds = static_cast<double>(log.inputs().back().timeMs) / 1000.0;
  const double frameSec = 1.0 / log.framesPerSecond();

  // The replay's own world on this thread: quiet, memory-only preferences, silent players.
  kelvra::LogSilence quiet;
  kelvra::Preferences prefs;
  prefs.SetInt(Theme::kReduceMotionKey, 1);   // effects keep their times and drop their motion
  ReplayHost host(tournament);
  const std::string text(levelText);
  kelvra::Engine engine;   // made after what the level refers to, so it goes first
  engine.SetFixedFrame(frameSec);
  kelvra::Node& scene = engine.Root().AddChild("ReplayScene");
  LevelManager* lm = nullptr;
  {
    kelvra::ActivationScope scope;   // everything is wired before the level's first state runs
    scene.AddChild("SoundBase").AddComponent<kelvra::SoundBase>(std::make_shared<kelvra::SilentOutput>());
    scene.AddChild("MusicBase").AddComponent<kelvra::MusicBase>(std::make_shared<kelvra::SilentOutput>());
    kelvra::Node& controller = scene.AddChild("LevelManager");
    lm = &controller.AddComponent<LevelManager>();
    lm->SetTournament(tournament);
    lm->SetHost(&host);
    lm->SetPopupScores(false);
    lm->SetLevelSource([&text](const std::string&) { return std::optional<std::string>(text); });
  }
  engine.Step(frameSec);   // the scene starts (the level on its map)

  // As the start window's Play does; the runner builds the board in the next frame, as the
  // targets banner does when it closes.
  PlayLogRunner runner(*lm, log);
  runner.Attach(engine, true);
  lm->SetDealSeed(seed);
  lm->SetGameStatus(GameState::PrepareGame);
  if (lm->gameStatus() != GameState::PrepareGame) return refuse(kNotVerified, "the level did not start: " + lm->loadError());

  const double lastInputSec = verdict.logSeconds;
  for (std::uint64_t frame = 1;; ++frame) {
    engine.Step(frameSec);
    if (runner.refused()) return refuse(kNotVerified, runner.error());
    const GameState state = lm->gameStatus();
    if (state == GameState::Win) {
      if (runner.InputsLeft()) return refuse(kNotVerified, "inputs come after the level was won");
      break;
    }
    if (state == GameState::GameOver && !runner.InputsLeft()) break;   // lost
    if (state == GameState::Map) return refuse(kNotVerified, "the level went back to the map");
    if (state == GameState::Playing && !runner.InputsLeft() && level.limitType == LIMIT::MOVES && lm->AcceptsInput() &&
        !lm->CycleRunning())
      return refuse(kNotVerified, "the log ends before the level does (" + std::to_string(lm->moveID()) + " moves made)");
    if (static_cast<double>(lm->LevelClockMs()) / 1000.0 > lastInputSec + kTailSec)
      return refuse(kNotVerified, "the level does not end within its moves or time");
    if ((frame & 31) == 0 && ThreadCpuSeconds() - cpuStart > limits.cpuSeconds)
      return refuse(kTooSlow, "the replay took more than its budget of " + std::to_string(limits.cpuSeconds) + " s");
  }
  verdict.valid = true;
  verdict.won = lm->gameStatus() == GameState::Win;
  verdict.score = lm->score();
  verdict.stars = verdict.won ? lm->stars() : 0;
  verdict.moves = lm->moveID();
  verdict.gameSeconds = static_cast<double>(lm->LevelClockMs()) / 1000.0;
  verdict.replayedLog = lm->playLog().Text();
  return verdict;
}

}  // namespace

ReplayVerdict ReplayLevel(std::string_view levelText, bool tournament, std::uint64_t seed, std::string_view playLog,
                          const ReplayLimits& limits) {
  if (!kelvra::Engine::TryInstance() && !kelvra::Preferences::TryInstance())
    return ReplayHere(levelText, tournament, seed, playLog, limits);
  // This thread has a world of its own (the game, a test): the replay gets a thread of its own.
  ReplayVerdict verdict;
  std::thread worker([&] { verdict = ReplayHere(levelText, tournament, seed, playLog, limits); });
  worker.join();
  return verdict;
}

// ---- PlayLogRunner

PlayLogRunner::PlayLogRunner(LevelManager& level, PlayLog log) : level_(level), log_(std::move(log)) {}

PlayLogRunner::~PlayLogRunner() {
  if (!levelGone_) level_.SetInputSource(nullptr);
}

void PlayLogRunner::Attach(kelvra::Engine& engine, bool buildBoard) {
  while (next_ < log_.inputs().size() && log_.inputs()[next_].kind == PlayInputKind::PreLevelBoost) {
    const BoostType boost = log_.inputs()[next_].boost;
    level_.SetPreBoostCount(boost, LevelManager::PreBoostAmount(boost));
    ++next_;
  }
  buildBoard_ = buildBoard;
  level_.SetInputSource([this] { Feed(false); });
  poller_ = engine.framePollers().Connect([this] { Feed(true); });
}

std::optional<std::int64_t> PlayLogRunner::NextInputMs() const {
  if (!InputsLeft()) return std::nullopt;
  return log_.inputs()[next_].timeMs;
}

void PlayLogRunner::Refuse(std::string why) {
  if (refused()) return;
  error_ = "input " + std::to_string(next_ + 1) + " (" + KindName(log_.inputs()[next_].kind) + " at " +
           std::to_string(log_.inputs()[next_].timeMs) + " ms): " + why;
  level_.SetInputSource(nullptr);
  poller_.Reset();
}

bool PlayLogRunner::Ready(const PlayInput& in) const {
  const GameState state = level_.gameStatus();
  switch (in.kind) {
    case PlayInputKind::Chain: return level_.AcceptsInput() && level_.armedBoost() == BoostType::None;
    case PlayInputKind::Boost:
      if (IsLimitBoost(in.boost)) return level_.AcceptsInput();
      return state == GameState::Playing && !level_.MoveResolving() && level_.armedBoost() == BoostType::None;
    case PlayInputKind::Continue: return state == GameState::GameOver;
    case PlayInputKind::PreLevelBoost: return false;
  }
  return false;
}

bool PlayLogRunner::Apply(const PlayInput& in) {
  switch (in.kind) {
    case PlayInputKind::Chain: {
      for (std::size_t i = 0; i < in.cells.size(); ++i) {
        if (level_.TouchSquare(in.cells[i].col, in.cells[i].row)) continue;
        level_.ReleaseOn(nullptr);   // the pieces drawn so far are let go
        Refuse("square " + std::to_string(in.cells[i].col) + "," + std::to_string(in.cells[i].row) +
               " cannot join the chain there");
        return false;
      }
      const int before = level_.moveID();
      if (!level_.ReleaseOn(nullptr) || level_.moveID() != before + 1) {
        Refuse("the board did not take the chain");
        return false;
      }
      return true;
    }
    case PlayInputKind::Boost: {
      if (IsLimitBoost(in.boost)) {
        if (!level_.UseLimitBoost(in.boost)) {
          Refuse("the boost cannot be used now");
          return false;
        }
        return true;
      }
      level_.ArmBoost(in.boost);
      if (!level_.ReleaseOn(level_.GetSquare(in.cells[0].col, in.cells[0].row))) {
        level_.ArmBoost(BoostType::None);
        Refuse("the boost cannot be used on that square");
        return false;
      }
      return true;
    }
    case PlayInputKind::Continue:
      if (!level_.ContinueAfterLoss()) {
        Refuse("there is nothing to continue");
        return false;
      }
      return true;
    case PlayInputKind::PreLevelBoost: Refuse("a pre-level boost in the middle of play"); return false;
  }
  return false;
}

void PlayLogRunner::Feed(bool frameStart) {
  if (!frameStart && buildBoard_) {
    buildBoard_ = false;
    if (level_.gameStatus() == GameState::PrepareGame) level_.SetGameStatus(GameState::WaitForPopup);
    return;   // the board is built in this frame: its clock starts now
  }
  const int fps = log_.framesPerSecond();
  while (!refused() && InputsLeft()) {
    const PlayInput& in = log_.inputs()[next_];
    // A bought continue comes with the server's reply, at the start of a frame; the rest in the
    // level's update.
    if ((in.kind == PlayInputKind::Continue) != frameStart) return;
    const std::int64_t now = PlayLog::FrameOf(level_.LevelClockMs(), fps);
    const std::int64_t due = PlayLog::FrameOf(in.timeMs, fps);
    if (due > now) return;
    if (due < now) return Refuse("its frame passed without the level taking it");
    if (!Ready(in)) {
      const GameState state = level_.gameStatus();
      if (state == GameState::Win || state == GameState::PreWinAnimations) return Refuse("it comes after the level was won");
      if (state == GameState::GameOver && in.kind != PlayInputKind::Continue) return Refuse("the level was already lost");
      return Refuse("the level does not allow it now");
    }
    if (!Apply(in)) return;
    ++next_;
  }
}

}  // namespace KelvraMatch
