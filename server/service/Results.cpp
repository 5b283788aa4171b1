// Levels started and results taken only through a replay of their play log: the attempt
// (seed and level file) the server issued, the board's own rules played again headless.
#include <sodium.h>

#include <chrono>

#include "server/core/Log.h"
#include "server/core/Text.h"
#include "server/core/TimeText.h"
#include "server/service/Services.h"
#include "server/store/Store.h"

namespace kelvra::server {

namespace {
constexpr size_t kMaxPlayLogBytes = 32768;
constexpr int64_t kSweepBatch = 1000;

std::string NewAttemptId() {
  unsigned char bytes[16];
  randombytes_buf(bytes, sizeof bytes);
  char hex[2 * sizeof bytes + 1];
  sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
  return hex;
}

uint64_t NewSeed() {
  uint64_t seed = 0;
  randombytes_buf(&seed, sizeof seed);
  return seed;
}

// One line of printable ASCII without "|": the log is sent back inside reply lines.
bool IsPlayLogText(std::string_view log) {
  if (log.empty() || log.size() > kMaxPlayLogBytes) return false;
  for (char c : log)
    if (c < 0x20 || c > 0x7E || c == '|') return false;
  return true;
}

std::string RunLine(const store::Run& run) {
  return "true|" + run.log + "|" + std::to_string(run.level) + "," + std::to_string(run.seed);
}

bool IsAttemptIdText(std::string_view id) {
  if (id.size() != 32) return false;
  for (char c : id)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}
}  // namespace

std::string Services::Refuse(ResultRefusal kind, const std::string& user, const std::string& reply,
                             const std::string& detail) {
  results_.Refused(kind);
  if (eventLog_ && eventLog_->Enabled())
    eventLog_->Line(FormatTimeText(std::chrono::duration_cast<std::chrono::seconds>(
                                       std::chrono::system_clock::now().time_since_epoch())
                                       .count()) +
                    " result refused: user=" + ForLog(user, 32) + " reason=" + RefusalName(kind) +
                    (detail.empty() ? "" : " detail=" + ForLog(detail, 160)) + " reply=" + ForLog(reply, 96));
  return reply;
}

std::string Services::StartAttempt(const char* endpoint, const Caller& caller, const std::string& fields,
                                   store::Attempt attempt,
                                   std::function<std::optional<std::string>(Db&)> recheck) {
  attempt.id = NewAttemptId();
  // The daily challenge brings the day's seed.
  if (attempt.seed == 0) attempt.seed = settings_.newSeed ? settings_.newSeed() : NewSeed();
  attempt.startedMs = clock_->NowMs();
  attempt.state = store::AttemptState::Open;
  std::string reply = "true|" + attempt.id + "|" + std::to_string(attempt.seed);
  return PlayerWrite(
      endpoint, caller, fields,
      [attempt, reply, recheck = std::move(recheck)](Db& db) -> std::string {
        if (recheck)
          if (auto problem = recheck(db)) return "false|" + *problem;
        store::StartAttempt(db, attempt);
        return reply;
      },
      "false|Saving failed, please try again.", "false|Too many requests, please slow down.");
}

std::string Services::VerifiedWrite(const char* endpoint, const Caller& caller, const std::string& fields,
                                    const Claim& claim, const std::string& playLog,
                                    std::function<std::string(Db&)> apply) {
  const std::string& user = claim.user;
  // A retry of a result already answered gets that answer, without a replay.
  if (auto stored = StoredReply(KeyFor(endpoint, caller, fields))) return *stored;
  if (!IsAttemptIdText(claim.attemptId))
    return Refuse(ResultRefusal::UnknownAttempt, user, "false|Unknown attempt, please start the level again");
  std::optional<store::Attempt> attempt;
  {
    auto db = readers_->Take();
    attempt = store::FindAttempt(*db, claim.attemptId);
  }
  if (!attempt || !IEquals(attempt->username, user))
    return Refuse(ResultRefusal::UnknownAttempt, user, "false|Unknown attempt, please start the level again");
  if (attempt->state != store::AttemptState::Open)
    return Refuse(ResultRefusal::AttemptUsed, user, "false|This attempt was already used");

  // One replay per attempt at a time: a result sent twice at once is checked once.
  {
    std::lock_guard lock(replayingMutex_);
    if (!replaying_.insert(attempt->id).second) return "false|This result is being checked already";
  }
  struct Done {
    Services* self;
    std::string id;
    ~Done() {
      std::lock_guard lock(self->replayingMutex_);
      self->replaying_.erase(id);
    }
  } done{this, attempt->id};

  const int64_t nowMs = clock_->NowMs();
  const std::string id = attempt->id;
  // From here on the attempt is the player's open one: a refused result ends it as lost, and
  // a retry under the same idempotency key gets the same refusal.
  auto refuse = [&](ResultRefusal kind, const std::string& reply, const std::string& detail = "") {
    std::string answer = PlayerWrite(
        endpoint, caller, fields,
        [id, nowMs, reply](Db& db) {
          store::EndAttempt(db, id, store::AttemptState::Lost, nowMs);
          return reply;
        },
        "false|Saving failed, please try again.", "false|Too many requests, please slow down.");
    return Refuse(kind, user, answer, detail);
  };
  if (attempt->game != claim.game || attempt->level != claim.level || attempt->tourId != claim.tourId ||
      (claim.seed && attempt->seed != *claim.seed))
    return refuse(ResultRefusal::WrongLevel, "false|This attempt was for another level",
                  "attempt level " + std::to_string(attempt->level) + ", claimed " + std::to_string(claim.level));
  if (nowMs - attempt->startedMs > settings_.attemptLifetimeSec * 1000)
    return refuse(ResultRefusal::AttemptExpired, "false|This attempt has expired, please start the level again");
  const LevelFiles::File* file = levels_.Find(claim.tournament, claim.level);
  if (!file || file->digest != attempt->digest)
    return refuse(ResultRefusal::LevelChanged, "false|This level has changed, please update the game");
  if (!IsPlayLogText(playLog))
    return refuse(ResultRefusal::NotVerified, "false|This result could not be verified",
                  "the play log is not one line of at most 32768 printable characters");

  auto verdict = replays_->Replay(file->text, claim.tournament, attempt->seed, playLog);
  if (!verdict) return "false|The server is busy, please try again.";
  if (!verdict->valid)
    return refuse(ResultRefusal::NotVerified, "false|This result could not be verified",
                  verdict->reason + (verdict->detail.empty() ? "" : ": " + verdict->detail));
  if (!verdict->won) return refuse(ResultRefusal::NotWon, "false|The replay of this level did not end in a win");
  if (verdict->score != claim.score || (claim.stars >= 0 && verdict->stars != claim.stars))
    return refuse(ResultRefusal::ClaimMismatch, "false|The score or stars do not match the replay",
                  "claimed " + std::to_string(claim.score) + "/" + std::to_string(claim.stars) + ", replay " +
                      std::to_string(verdict->score) + "/" + std::to_string(verdict->stars));
  // The log's game clock cannot have run longer than the time since the level was started.
  const double wallSec = double(nowMs - attempt->startedMs) / 1000.0;
  if (verdict->gameSeconds > wallSec + settings_.clockSlackSec)
    return refuse(ResultRefusal::TooFast, "false|This level was played faster than the clock allows",
                  "game clock " + std::to_string(verdict->gameSeconds) + " s, " + std::to_string(wallSec) +
                      " s since the start");

  store::Run run{user,          attempt->game,  claim.tourId,    claim.level,       attempt->seed,
                 playLog,       verdict->score, verdict->stars,  nowMs / 1000};
  std::string reply = PlayerWrite(
      endpoint, caller, fields,
      [id, nowMs, run, apply = std::move(apply)](Db& db) -> std::string {
        if (!store::EndAttempt(db, id, store::AttemptState::Won, nowMs))
          return "false|This attempt was already used";
        std::string answer = apply(db);
        if (answer.rfind("true|", 0) != 0) {
          store::MarkAttemptLost(db, id);
          return answer;
        }
        store::SaveRun(db, run);
        return answer;
      },
      "false|Saving failed, please try again.", "false|Too many requests, please slow down.");
  if (reply.rfind("true|", 0) == 0) results_.Accepted();
  return reply;
}

std::string Services::CampaignRun(const std::string& data) {
  if (data.empty() || data.size() > 256) return "false|No recorded run for this player";
  auto db = readers_->Take();
  auto run = store::FindRun(*db, data, store::GameKind::Campaign, "");
  if (!run) return "false|No recorded run for this player";
  return RunLine(*run);
}

std::string Services::TournamentRun(const std::string& data) {
  auto parts = SplitN(data, ',', 2);
  if (parts.size() != 2 || parts[0].empty() || parts[1].empty()) return "false|Malformed request";
  auto db = readers_->Take();
  auto run = store::FindRun(*db, parts[1], store::GameKind::Tournament, parts[0]);
  if (!run) return "false|No recorded run for this player";
  return RunLine(*run);
}

void Services::SweepAttemptsAndRuns() {
  const int64_t nowMs = clock_->NowMs();
  // Attempts stay a lifetime past their end, so a late result is told it expired.
  const int64_t attemptsBefore = nowMs - 2 * settings_.attemptLifetimeSec * 1000;
  const int64_t runsBefore = nowMs / 1000 - settings_.runKeepSec;
  const int64_t keepTop = settings_.runsKeptPerBoard;
  // Bounded deletes, each its own commit, so no batch of the writer waits on a large one.
  for (int round = 0; round < 100; ++round) {
    auto deleted = std::make_shared<int64_t>(0);
    std::string r = writer_->Run(
        [=](Db& db) {
          *deleted = store::DeleteAttemptsBefore(db, attemptsBefore, kSweepBatch) +
                     store::PruneRuns(db, runsBefore, keepTop, kSweepBatch);
          return std::string("ok");
        },
        "failed");
    if (r != "ok" || *deleted < kSweepBatch) return;
  }
}

void Services::SweepLoop() {
  std::unique_lock lock(sweepMutex_);
  while (!sweepStop_) {
    if (sweepWake_.wait_for(lock, std::chrono::seconds(settings_.sweepIntervalSec), [this] { return sweepStop_; }))
      return;
    lock.unlock();
    try {
      SweepAttemptsAndRuns();
    } catch (const std::exception&) {
      // The next round tries again.
    }
    lock.lock();
  }
}

}  // namespace kelvra::server
