#include "play/RunPlayback.h"

#include "board/LevelData.h"
#include "board/LevelManager.h"
#include "board/LevelReplay.h"
#include "board/PlayLog.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/io/Preferences.h"
#include "engine/ui/Text.h"

namespace KelvraMatch {

const std::vector<CollectedIngredients>& RunPlayback::Host::IngredientDefinitions() const { return GameIngredients(); }

RunPlayback::RunPlayback(LevelManager& level, kelvra::Text* caption) : level_(level), caption_(caption) {
  run_ = std::exchange(pending, std::nullopt);
  level_.SetHost(&host_);
}

RunPlayback::~RunPlayback() {
  // The watch scene is torn down as a whole, and its level may go before this component.
  const bool levelAlive = LevelManager::TryInstance() == &level_;
  if (runner_ && !levelAlive) runner_->LevelGone();
  runner_.reset();
  if (levelAlive) level_.SetHost(nullptr);
}

bool RunPlayback::Refused() const { return runner_ && runner_->refused(); }

void RunPlayback::Say(const std::string& text) {
  if (caption_) caption_->SetText(text);
}

void RunPlayback::Start() {
  if (!run_) return Say("There is no run to show");
  PlayLog log;
  const auto error = ParsePlayLog(run_->run.playLog, log);
  kelvra::Engine* engine = kelvra::Engine::TryInstance();
  // The run's frames must be this clock's: a log of another frame rate cannot be shown in time.
  if (error || !engine || engine->fixedFrameSec() != 1.0 / log.framesPerSecond()) {
    kelvra::Log::Write("Run of " + run_->player + " cannot be shown: " + error.value_or("another frame rate"));
    return Say("This run cannot be shown");
  }
  level_.SetTournament(run_->tournament);
  level_.SetPointerInput(false);
  host_.level = run_->run.level;
  kelvra::Preferences::Instance().SetInt(host_.GameTypeName() + "_OpenLevel", run_->run.level);
  Say(run_->player + "'s run");
  runner_ = std::make_unique<PlayLogRunner>(level_, std::move(log));
  runner_->Attach(*engine, true);
  level_.SetDealSeed(run_->run.seed);
  level_.SetGameStatus(GameState::PrepareGame);
}

void RunPlayback::Update() {
  if (ended_ || !runner_) return;
  const GameState state = level_.gameStatus();
  if (runner_->refused()) {
    ended_ = true;
    kelvra::Log::Write("Run of " + run_->player + " went another way: " + runner_->error());
    return Say("The run went another way than it was recorded");
  }
  if (state == GameState::Win || (state == GameState::GameOver && !runner_->InputsLeft())) {
    ended_ = true;
    Say(run_->player + (state == GameState::Win ? " won with " : " ended with ") + std::to_string(level_.score()));
  }
}

}  // namespace KelvraMatch
