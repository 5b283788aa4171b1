#include "BotRunner.h"

#include <cstdio>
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
#include "play/InitScript.h"
#include "common/LaunchOptions.h"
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

BotRunResult BotRunner::Play(bool tournament, int level, std::uint64_t seed) {
  BotRunResult result;
  // Every run starts from nothing: a new engine (clock, physics-step phase, scene tree) and a new
  // player (the preferences are memory only), so a seed replays the same game whatever ran before.
  engine_.reset();
  kelvra::Preferences::Instance().DeleteAll();
  engine_ = std::make_unique<kelvra::Engine>();

  // A level that cannot be read is reported, not played: the scene would only show its error.
  const std::string resource = LevelResourceName(tournament, level);
  const auto text = ReadTextResource(resource);
  if (!text) {
    result.ending = "no level file " + resource;
    return result;
  }
  {
    std::vector<CollectedIngredients> ingredients;
    {
      InitScript script;
      ingredients = script.collectedIngredients;
    }
    LevelData probe;
    if (auto error = ParseLevelText(*text, ingredients, probe)) {
      result.ending = "level file " + resource + " refused: " + *error;
      return result;
    }
  }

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
  const double start = kelvra::Time::Now();
  Step();

  std::mt19937 rng(static_cast<std::uint32_t>(seed * 2654435761u + static_cast<std::uint64_t>(level)));
  std::vector<kelvra::Vec2> drag;   // canvas points still to send for the chain being drawn
  std::size_t dragIndex = 0;
  int moveBefore = 0;
  int waitAfterRelease = -1;        // frames since a release, until the board takes the move
  int refusals = 0;
  GameState lastState = GameState::Map;
  bool sawBoard = false;
  double nextWaitNote = 10.0;

  for (;;) {
    LevelManager* lm = LevelManager::TryInstance();
    const double elapsed = kelvra::Time::Now() - start;
    if (elapsed > options_.maxGameSec) {
      result.ending = "stuck";
      break;
    }
    if (!lm) {
      if (elapsed > 5.0) {
        result.ending = "no level manager";
        break;
      }
      Step();
      continue;
    }
    const GameState state = lm->gameStatus();
    if (state != lastState) {
      Trace("  state " + std::string(GameStateName(state)) + " at " + std::to_string(elapsed) + " s");
      lastState = state;
    }
    if (state != GameState::Map) sawBoard = true;
    if (state == GameState::Win) {
      result.won = true;
      result.stars = lm->stars();
      result.ending = "win";
      break;
    }
    if (state == GameState::GameOver) {
      result.ending = result.ending.empty() ? "lose" : result.ending;
      break;
    }
    if (state == GameState::PreFailedBomb) result.ending = "bomb";
    if (options_.trace && elapsed >= nextWaitNote) {
      // A slow stretch: say what the board is waiting for.
      nextWaitNote = elapsed + 10.0;
      std::ostringstream s;
      s << "  at " << elapsed << " s: " << GameStateName(state) << ", drag blocked " << lm->DragBlocked()
        << ", cycle running " << lm->CycleRunning() << ", flowers flying " << lm->FlowersFlying() << ", chain "
        << lm->chainLength() << ", pointer held " << kelvra::Input::PointerHeld();
      int destroying = 0, falling = 0;
      for (const Item* it : lm->liveItems()) {
        destroying += it->InDestroyAnimation() ? 1 : 0;
        falling += it->falling && !it->destroying ? 1 : 0;
      }
      s << ", pieces in destroy animation " << destroying << ", falling " << falling;
      for (const Item* it : lm->liveItems()) {
        if (it->destroying || !it->square) continue;
        const kelvra::Vec2 d = it->node().localPosition() - it->square->Position();
        if (d.x * d.x + d.y * d.y > kRestDistance * kRestDistance) {
          s << ", piece of square " << it->square->col << "," << it->square->row << " is " << d.x << "," << d.y
            << " away from it";
          break;
        }
      }
      s << ", chains found " << planner_.Candidates(ReadBotBoard(*lm)).size();
      Trace(s.str());
    }
    if (state == GameState::Map && (sawBoard || !lm->loadError().empty() || elapsed > 5.0)) {
      result.ending = lm->loadError().empty() ? "back on the map" : "level error: " + lm->loadError();
      break;
    }

    if (dragIndex < drag.size()) {
      // One point of the chain per frame: press on the first piece, move through the others,
      // release on the last.
      if (dragIndex == 0)
        kelvra::Input::PushPointerDown(drag[0]);
      else
        kelvra::Input::PushPointerMove(drag[dragIndex]);
      ++dragIndex;
    } else if (dragIndex == drag.size() && !drag.empty()) {
      // Release a frame after the pointer reached the last piece, so the board sees it held there.
      kelvra::Input::PushPointerUp(drag.back());
      drag.clear();
      dragIndex = 0;
      waitAfterRelease = 0;
    } else if (waitAfterRelease >= 0) {
      // The release is applied next frame; the board then blocks input while the move resolves.
      if (lm->moveID() != moveBefore) {
        waitAfterRelease = -1;
        refusals = 0;
      } else if (++waitAfterRelease > 3) {
        waitAfterRelease = -1;
        if (++refusals > 20) {
          result.ending = "chains refused";
          break;
        }
        Trace("  chain refused");
      }
    } else if (lm->Settled() && !kelvra::Input::PointerHeld()) {
      const BotBoard board = ReadBotBoard(*lm);
      const BotChain chain = planner_.Best(board, rng);
      if (!chain.cells.empty()) {
        drag.clear();
        for (const BotPos& p : chain.cells) drag.push_back(lm->SquareCanvasCenter(p.col, p.row));
        dragIndex = 0;
        moveBefore = lm->moveID();
        nextWaitNote = elapsed + 10.0;
        if (options_.trace) {
          std::ostringstream s;
          s << "  move " << lm->moveID() + 1 << ": colour " << board.At(chain.cells[0]).colour << ", length "
            << chain.cells.size() << ", value " << chain.value << ", score " << lm->score()
            << ", limit " << lm->limit() << ", goal left " << lm->GoalRemaining() << "  [" << ChainText(chain)
            << "]";
          Trace(s.str());
        }
      }
    }
    Step();
  }

  if (LevelManager* lm = LevelManager::TryInstance()) {
    result.movesUsed = lm->moveID();
    result.score = lm->score();
  }
  result.gameSec = kelvra::Time::Now() - start;
  kelvra::Input::Reset();
  return result;
}

}  // namespace KelvraMatch
