#include "play/LevelStart.h"

#include "board/LevelData.h"
#include "board/LevelManager.h"
#include "common/Sha256.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/io/Preferences.h"
#include "online/Connection.h"
#include "online/DailyChallengeAPI.h"
#include "play/AnimationManager.h"
#include "player/SaveManager.h"
#include "tournament/TournamentAPI.h"
#include "tournament/TournamentManager.h"

namespace KelvraMatch {

namespace {
// The reply of a server that does not know the attempt requests.
constexpr const char* kServerWithoutAttempts = "Unknown action";
}  // namespace

void LevelStart::Begin(LevelManager& lm) {
  current_.reset();
  opening_ = false;
  const bool tournament = lm.settings().isTournament && !daily;
  int level = daily        ? daily->level
              : tournament ? TournamentManager::currentTournamentLevel
                           : kelvra::Preferences::Instance().GetInt(lm.Host().GameTypeName() + "_OpenLevel");
  if (level == 0) level = 1;   // as the level reads it
  const auto text = ReadTextResource(LevelResourceName(tournament, level));
  const auto& tourney = TournamentManager::selectedTourney;
  if (SaveManager::userName.empty() || !text || (tournament && !tourney)) {
    // Nobody to verify it for (or nothing to read: the level says why when it starts).
    lm.SetGameStatus(GameState::PrepareGame);
    return;
  }
  const kelvra::NodeHandle scene = lm.node().Handle();
  const bool isDaily = daily.has_value();
  auto opened = [scene, tournament, level, isDaily](const ConnectionResult& reply) {
    opening_ = false;
    LevelManager* lm = scene.Alive() ? LevelManager::TryInstance() : nullptr;
    if (!lm || lm->gameStatus() == GameState::PrepareGame) return;
    const auto attempt = ReadLevelAttempt(reply);
    // (The day's challenge is ranked by verified scores alone: it never starts unverified.)
    if (!attempt && !isDaily && !reply.Succeeded() && reply.description == kServerWithoutAttempts) {
      // A server that opens no attempts checks no results either: the level starts as before.
      lm->SetGameStatus(GameState::PrepareGame);
      return;
    }
    if (!attempt) {
      kelvra::Log::Write("Level " + std::to_string(level) + " not started: " + reply.description);
      AnimationManager::ShowMessage(reply.Succeeded() || reply.description.empty() ? std::string(kUnreadableReplyText)
                                                                                   : reply.description);
      return;
    }
    current_ = Attempt{attempt->id, tournament, level, isDaily};
    lm->SetDealSeed(attempt->seed);
    lm->SetGameStatus(GameState::PrepareGame);
  };
  const std::string digest = Sha256Hex(*text);
  opening_ = true;
  if (daily)
    // Given up on at the connection-problem window: nothing is opening any more (the scene goes
    // back to the menu; a start asked again ends an attempt the server did open as lost).
    DailyChallengeAPI::Start(daily->day, digest, std::move(opened), [] { opening_ = false; });
  else if (tournament)
    TournamentAPI::StartTournamentLevel(SaveManager::userName, tourney->id, level, digest, std::move(opened));
  else
    Connection::StartCampaignLevel(level, digest, std::move(opened));
}

bool LevelStart::SaveDailyWin(Connection::ResultCallback onSaved) {
  if (!daily) return false;
  const LevelManager* lm = LevelManager::TryInstance();
  if (!lm || lm->gameStatus() != GameState::Win || !current_ || !current_->daily || current_->level != daily->level) {
    // Nothing the server could replay: no score is ranked without it.
    if (onSaved) onSaved(ConnectionResult("false|This result cannot be saved", '|'));
    return true;
  }
  DailyChallengeAPI::SaveWin(daily->day, ResultProof{current_->id, lm->score(), lm->playLog().Text()}, std::move(onSaved));
  return true;
}

}  // namespace KelvraMatch
