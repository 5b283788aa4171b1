#include "BotRunner.h"

#include <cstdio>
#include <optional>
#include <sstream>

#include "BoardReader.h"
#include "board/Item.h"
#include "board/LevelData.h"
#include "board/LevelManager.h"
#include "board/Square.h"
#include "engine/audio/AudioOutput.h"
#include "engine/core/Engine.h"
#include "engine/core/Input.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Random.h"
#include "engine/core/Scenes.h"
#include "engine/core/Time.h"
#include "engine/gfx/HeadlessRenderer.h"
#include "engine/io/Preferences.h"
#include "engine/io/Services.h"
#include "play/AnimationManager.h"
#include "tournament/TournamentManager.h"
#include "common/LaunchOptions.h"
#include "common/Theme.h"
#include "scenes/SceneRegistry.h"

namespace KelvraMatch {

namespace {

constexpr float kRestDistance = 0.55f;  // board units

std::string ChainText(const BotChain& chain) {
  std::ostringstream s;
  for (std::size_t i = 0; i < chain.cells.size(); ++i)
    s << (i ? " " : "") << chain.cells[i].col << ',' << chain.cells[i].row;
  return s.str();
}

}  // namespace

BotRunner::BotRunner(Options options) : options_(std::move(options)), planner_(options_.planner) {
  kelvra::AudioOutput::ForceSilent(true);
  kelvra::MakeRunServices();
  renderer_ = std::make_unique<kelvra::HeadlessRenderer>(kelvra::HeadlessRenderer::Mode::Counting);
  kelvra::Renderer::SetCurrent(renderer_.get());
  engine_ = std::make_unique<kelvra::Engine>();
  engine_->SetFixedFrame(options_.frameSec);
  RegisterGameScenes();
}

BotRunner::~BotRunner() {
  engine_.reset();
  kelvra::Renderer::SetCurrent(nullptr);
}

void BotRunner::Step() {
  engine_->Step(options_.frameSec);
  ++frames_;
}

void BotRunner::Trace(const std::string& line) const {
  if (options_.trace) options_.trace(line);
}

namespace {

// Why a level cannot be played, or nothing. A level that cannot be read is reported, not played:
// the scene would only show its error.
std::optional<std::string> LevelRefusal(bool tournament, int level) {
  const std::string resource = LevelResourceName(tournament, level);
  const auto text = ReadTextResource(resource);
  if (!text) return "no level file " + resource;
  LevelData probe;
  if (auto error = ParseLevelText(*text, GameIngredients(), probe)) return "level file " + resource + " refused: " + *error;
  return std::nullopt;
}

}  // namespace

// What one run keeps from frame to frame.
struct BotRunner::Run {
  Run(int level, std::uint64_t seed)
      : rng(static_cast<std::uint32_t>(seed * 2654435761u + static_cast<std::uint64_t>(level))) {}
  BotRunResult result;
  double start = 0;                 // game time of the scene load
  std::mt19937 rng;
  std::vector<kelvra::Vec2> drag;   // canvas points still to send for the chain being drawn
  std::size_t dragIndex = 0;
  int moveBefore = 0;
  int waitAfterRelease = -1;        // frames since a release, until the board takes the move
  int refusals = 0;
  GameState lastState = GameState::Map;
  bool sawBoard = false;
  double nextWaitNote = 10.0;
};

BotRunResult BotRunner::Play(bool tournament, int level, std::uint64_t seed, std::optional<std::uint64_t> boardSeed) {
  if (auto refusal = LevelRefusal(tournament, level)) {
    BotRunResult result;
    result.ending = *refusal;
    return result;
  }
  LaunchOptions::Current().boardSeed = boardSeed;
  Run run(level, seed);
  if (!ReuseScene(tournament, level, seed)) {
    StartAfresh();
    LoadLevelScene(tournament, level, seed);
    run.start = kelvra::Time::Now();
    Step();
  } else {
    run.start = kelvra::Time::Now();
  }
  for (;;) {
    const double elapsed = kelvra::Time::Now() - run.start;
    if (elapsed > options_.maxGameSec) {
      run.result.ending = "stuck";
      break;
    }
    LevelManager* lm = LevelManager::TryInstance();
    if (!lm) {
      if (elapsed > 5.0) {
        run.result.ending = "no level manager";
        break;
      }
      Step();
      continue;
    }
    if (Ended(*lm, run, elapsed) || !Drive(*lm, run, elapsed)) break;
    Step();
  }
  if (LevelManager* lm = LevelManager::TryInstance()) {
    run.result.movesUsed = lm->moveID();
    run.result.score = lm->score();
    run.result.boardSeed = lm->dealtSeed();
    run.result.playLog = lm->playLog().Text();
  }
  run.result.gameSec = kelvra::Time::Now() - run.start;
  kelvra::Input::Reset();
  return run.result;
}

void BotRunner::NewPlayer() {
  // Memory-only preferences, emptied. With reduced motion the effects keep their times and drop
  // their movement, which a headless run does not show.
  kelvra::Preferences& prefs = kelvra::Preferences::Instance();
  prefs.DeleteAll();
  prefs.SetInt(Theme::kReduceMotionKey, 1);
}

void BotRunner::StartAfresh() {
  // A new engine (clock, physics-step phase, scene tree) and a new player (the preferences are
  // memory only).
  engine_.reset();
  NewPlayer();
  engine_ = std::make_unique<kelvra::Engine>();
  engine_->SetFixedFrame(options_.frameSec);
  sceneKind_.clear();
}

bool BotRunner::ReuseScene(bool tournament, int level, std::uint64_t seed) {
  const std::string kind = tournament ? "tournament" : "game";
  LevelManager* lm = LevelManager::TryInstance();
  if (!options_.keepScene || sceneKind_ != kind || !lm || kelvra::Scenes::LoadPending()) return false;
  // A timed level starts in a fresh scene: what its clock has reached when a move ends depends on
  // the phase of the frames and physics steps, which a kept scene's clock does not share with a
  // fresh one. A moves level ends the same either way.
  LevelData next;
  if (ParseLevelText(*ReadTextResource(LevelResourceName(tournament, level)), GameIngredients(), next) ||
      next.limitType == LIMIT::TIME)
    return false;
  // The windows the last level ended with go (without their buttons' ways on: the tournament's
  // would leave the scene); the next level is prepared from there, as the failed window's Again
  // and the tournament's next level do.
  if (kelvra::Node* global = kelvra::Engine::Find("**/CanvasGlobal"))
    for (const auto& window : global->children())
      if (window->activeSelf() && (window->GetComponent<AnimationManager>() || window->name() == "MenuTourComplete"))
        window->SetActive(false);
  if (AnimationManager::AnyWindowOpen()) return false;
  // A new player, and the level picked as the map does; the board is dealt from the seed as in a
  // fresh scene.
  kelvra::Input::Reset();
  NewPlayer();
  LaunchOptions::Current().seed = seed;
  kelvra::Random::Seed(seed);
  if (tournament)
    TournamentManager::currentTournamentLevel = level;
  else
    kelvra::Preferences::Instance().SetInt("Campaign_OpenLevel", level);
  lm->RestartGame();
  lm->SetGameStatus(GameState::PrepareGame);
  return true;
}

void BotRunner::LoadLevelScene(bool tournament, int level, std::uint64_t seed) {
  auto& launch = LaunchOptions::Current();
  launch.level.reset();
  launch.tournamentLevel.reset();
  if (tournament)
    launch.tournamentLevel = level;
  else
    launch.level = level;
  launch.seed = seed;
  kelvra::Random::Seed(seed);
  kelvra::Scenes::Load(tournament ? "tournament" : "game");
  sceneKind_ = tournament ? "tournament" : "game";
}

bool BotRunner::Ended(const LevelManager& lm, Run& run, double elapsed) {
  const GameState state = lm.gameStatus();
  if (state != run.lastState) {
    Trace("  state " + std::string(GameStateName(state)) + " at " + std::to_string(elapsed) + " s");
    run.lastState = state;
  }
  if (state != GameState::Map) run.sawBoard = true;
  if (state == GameState::Win) {
    run.result.won = true;
    run.result.stars = lm.stars();
    run.result.ending = "win";
    return true;
  }
  if (state == GameState::GameOver) {
    if (run.result.ending.empty()) run.result.ending = "lose";
    return true;
  }
  if (state == GameState::PreFailedBomb) run.result.ending = "bomb";
  if (options_.trace && elapsed >= run.nextWaitNote) {
    run.nextWaitNote = elapsed + 10.0;
    Trace(WaitNote(lm, elapsed));
  }
  if (state == GameState::Map && (run.sawBoard || !lm.loadError().empty() || elapsed > 5.0)) {
    run.result.ending = lm.loadError().empty() ? "back on the map" : "level error: " + lm.loadError();
    return true;
  }
  return false;
}

std::string BotRunner::WaitNote(const LevelManager& lm, double elapsed) const {
  // A slow stretch: say what the board is waiting for.
  std::ostringstream s;
  s << "  at " << elapsed << " s: " << GameStateName(lm.gameStatus()) << ", drag blocked " << lm.DragBlocked()
    << ", cycle running " << lm.CycleRunning() << ", flowers flying " << lm.FlowersFlying() << ", chain "
    << lm.chainLength() << ", pointer held " << kelvra::Input::PointerHeld();
  int destroying = 0, falling = 0;
  for (const Item* it : lm.liveItems()) {
    destroying += it->InDestroyAnimation() ? 1 : 0;
    falling += it->falling && !it->destroying ? 1 : 0;
  }
  s << ", pieces in destroy animation " << destroying << ", falling " << falling;
  for (const Item* it : lm.liveItems()) {
    if (it->destroying || !it->square) continue;
    const kelvra::Vec2 d = it->node().localPosition() - it->square->Position();
    if (d.x * d.x + d.y * d.y > kRestDistance * kRestDistance) {
      s << ", piece of square " << it->square->col << "," << it->square->row << " is " << d.x << "," << d.y
        << " away from it";
      break;
    }
  }
  s << ", chains found " << planner_.Candidates(ReadBotBoard(lm)).size();
  return s.str();
}

bool BotRunner::Drive(const LevelManager& lm, Run& run, double elapsed) {
  if (run.dragIndex < run.drag.size()) {
    // One point of the chain per frame: press on the first piece, move through the others,
    // release on the last.
    if (run.dragIndex == 0)
      kelvra::Input::PushPointerDown(run.drag[0]);
    else
      kelvra::Input::PushPointerMove(run.drag[run.dragIndex]);
    ++run.dragIndex;
  } else if (!run.drag.empty()) {
    // Release a frame after the pointer reached the last piece, so the board sees it held there.
    kelvra::Input::PushPointerUp(run.drag.back());
    run.drag.clear();
    run.dragIndex = 0;
    run.waitAfterRelease = 0;
  } else if (run.waitAfterRelease >= 0) {
    // The release is applied next frame; the board then blocks input while the move resolves.
    if (lm.moveID() != run.moveBefore) {
      run.waitAfterRelease = -1;
      run.refusals = 0;
    } else if (++run.waitAfterRelease > 3) {
      run.waitAfterRelease = -1;
      if (++run.refusals > 20) {
        run.result.ending = "chains refused";
        return false;
      }
      Trace("  chain refused");
    }
  } else if (lm.Settled() && !kelvra::Input::PointerHeld()) {
    PlanChain(lm, run, elapsed);
  }
  return true;
}

void BotRunner::PlanChain(const LevelManager& lm, Run& run, double elapsed) {
  const BotBoard board = ReadBotBoard(lm);
  const BotChain chain = planner_.Best(board, run.rng);
  if (chain.cells.empty()) return;
  run.drag.clear();
  for (const BotPos& p : chain.cells) run.drag.push_back(lm.SquareCanvasCenter(p.col, p.row));
  run.dragIndex = 0;
  run.moveBefore = lm.moveID();
  run.nextWaitNote = elapsed + 10.0;
  if (options_.trace) {
    std::ostringstream s;
    s << "  move " << lm.moveID() + 1 << ": colour " << board.At(chain.cells[0]).colour << ", length "
      << chain.cells.size() << ", value " << chain.value << ", score " << lm.score() << ", limit " << lm.limit()
      << ", goal left " << lm.GoalRemaining() << "  [" << ChainText(chain) << "]";
    Trace(s.str());
  }
}

}  // namespace KelvraMatch
