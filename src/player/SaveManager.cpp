#include "player/SaveManager.h"

#include <algorithm>
#include <memory>

#include "engine/core/Behaviour.h"
#include "engine/core/Engine.h"
#include "engine/core/Node.h"
#include "engine/core/Routine.h"
#include "engine/core/Singleton.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/io/CredentialStore.h"
#include "engine/io/HttpClient.h"
#include "engine/io/Preferences.h"
#include "common/DateTimes.h"
#include "common/LaunchOptions.h"
#include "player/LifeManager.h"
#include "player/PlayerRowQueries.h"
#include "player/SkillItem.h"
#include "common/ReplyText.h"
#include "common/ValueText.h"
#include "online/ServiceWindows.h"
#include "tournament/TournamentAPI.h"
#include "tournament/TournamentManager.h"
#include "online/SaveChannel.h"

namespace KelvraMatch {

namespace {

using kelvra::Log;

constexpr std::size_t kRowPositions = 7;
constexpr int kMaxSkillCount = SkillItems::kMaxCount;
// Time that must have passed since the last reply to a tournament save before SaveTournament sends
// another.
constexpr double kTournamentSaveGuardSec = 5.0;
// Text the tournament client hands over first when the request did not reach the server; the
// connection-problem window that follows resumes the same step.
constexpr const char* kTransportFailure = "Connection error";
// What the window says when the server refuses a step of the sign-in load; Exit signs out.
constexpr const char* kPlayerDataRefused = "Your player data could not be loaded.\nExit signs you out.";
constexpr const char* kProgressRefused = "Your tournament progress could not be loaded.\nExit signs you out.";
constexpr const char* kLivesRefused = "Your tournament lives could not be loaded.\nExit signs you out.";

// Every balance a coin transaction reports becomes the player's coins.
[[maybe_unused]] const bool kBalanceFollowsTransactions =
    (Connection::onBalanceReported.ConnectForever([](std::int32_t coin) { SaveManager::UpdateCoin(coin); }), true);

// Tournament progress goes through the save store.
[[maybe_unused]] const bool kTournamentProgressSaved =
    (TournamentManager::saveProgressHandler = [](TournamentManager::SaveResultCallback onResult) {
       return SaveManager::SaveTournament(&TournamentManager::OnTournamentLevelUpdated, std::move(onResult));
     },
     true);

// Six line breaks make seven positions: the name, 0 coins, no stars, no boosts, 5 lives, no time
// and no grant.
std::string DefaultRow(const std::string& name) { return name + "\n0\n\n\n5\n\n"; }

// One channel for each kind of data, so that a newer boost save does not count as replacing a save
// of lives or of a grant.
SaveChannel boostChannel, campaignLivesChannel, grantChannel, tournamentLivesChannel;

// A save of the player's row; the newest statement of its channel is sent again when an older one
// was taken last.
void SendStatement(SaveChannel& channel, const std::string& statement,
                   Connection::StringCallback onReply,
                   std::function<void(bool refused)> onFailed = nullptr) {
  // Numbered before the request leaves, so the numbers follow the order of sending even if the
  // replies arrive in another order.
  const std::uint64_t number = channel.Sending(statement);
  // Capturing the channel by reference works because the channels live as long as the program and
  // so outlast the request.
  Connection::RunBasicQuery(
      statement,
      [&channel, number, statement, onReply = std::move(onReply)](const std::string& body) {
        if (onReply) onReply(body);
        // The repeated statement carries no callback, because the caller has just had its answer.
        if (auto again = channel.AfterTaken(number, statement)) SendStatement(channel, *again, nullptr);
      },
      std::move(onFailed));
}

void SendTournamentLives(const std::string& data) {
  SaveChannel& channel = tournamentLivesChannel;
  const std::uint64_t number = channel.Sending(data);
  TournamentAPI::RunClientAPI(ClientAPI::SaveTournamentLifes, data,
                              [&channel, number, data](const ConnectionResult& result) {
                                // After a failure the channel is not told that this text was
                                // taken.
                                if (!result.Succeeded()) return;
                                if (auto again = channel.AfterTaken(number, data)) SendTournamentLives(*again);
                              });
}

// The way out of a sign-in load that cannot go on: back to the sign-in panel.
void SignOutFromLoad() {
  // The stored name goes before the event is raised, so a handler that calls LoadUserName gets an
  // empty string.
  SaveManager::RemoveUserName();
  SaveManager::onSignedOutFromLoad.Invoke();
}

// A value a routine waits for, handed over by a callback (a request's reply, a button). The
// routine resumes in the frame the value arrives; a callback that comes after the routine has
// been stopped fills a value nobody reads.
template <typename T>
class Awaited {
 public:
  std::function<void(T)> Setter() const {
    return [value = value_](T v) { *value = std::move(v); };
  }
  auto Arrived() const {
    return kelvra::WaitUntil([value = value_] { return value->has_value(); });
  }
  T Take() {
    T v = std::move(**value_);
    value_->reset();
    return v;
  }

 private:
  std::shared_ptr<std::optional<T>> value_ = std::make_shared<std::optional<T>>();
};

// Owns the sign-in load: one routine that sends each request of the load once the one before
// has been answered. A new sign-in restarts it and a sign-out stops it, so nothing of an
// abandoned load reaches the player state. Lives on a node that outlasts the scenes.
class SignInLoad : public kelvra::Behaviour, public kelvra::Singleton<SignInLoad> {
 public:
  static void Restart() {
    SignInLoad& owner = Ensure();
    owner.StopAllRoutines();
    owner.StartRoutine(owner.Load());
  }
  static void Stop() {
    if (SignInLoad* owner = TryInstance()) owner->StopAllRoutines();
  }

 private:
  static SignInLoad& Ensure() {
    if (SignInLoad* owner = TryInstance()) return *owner;
    kelvra::Node& node = kelvra::Engine::Instance().Root().AddChild("SignInLoad");
    node.SetPersistent(true);
    return node.AddComponent<SignInLoad>();
  }

  kelvra::Routine Load();
  kelvra::Routine TournamentStep(ClientAPI api, const char* errorLine, const char* refusedText,
                                 std::string* description);
  kelvra::Routine WaitForRetry(std::string message);
};

kelvra::Routine SignInLoad::Load() {
  // The player row; a refused or empty read offers Retry (the read again) or signing out, a lost
  // one is retried from the connection-problem window of the request itself.
  std::string row;
  std::uint64_t coinUpdatesBefore = 0;
  for (;;) {
    Awaited<std::optional<std::string>> reply;
    coinUpdatesBefore = SaveManager::CoinUpdates();
    Connection::RunBasicQuery(
        PlayerRowQueries::SelectRow(SaveManager::userName),
        [set = reply.Setter()](const std::string& body) { set(body); },
        [set = reply.Setter()](bool refused) {
          if (refused) set(std::nullopt);
        },
        &SignOutFromLoad);
    co_await reply.Arrived();
    const std::optional<std::string> body = reply.Take();
    // Every account gets its row when it is registered, so an empty reply is a fault on the way,
    // not a new player: taking it as one would save defaults over the real row.
    if (body && !ValueText::Trim(*body).empty()) {
      row = *body;
      break;
    }
    if (body) Log::Write("Empty player data reply");
    co_await WaitForRetry(body ? "Your player data could not be loaded." : kPlayerDataRefused);
  }
  // A balance a coin transaction reported while the row was on its way (a purchase credited
  // meanwhile) is later than the row's.
  SaveManager::LoadCampaignData(row, SaveManager::CoinUpdates() != coinUpdatesBefore);

  std::string progress;
  co_await TournamentStep(ClientAPI::GetTournamentData, "Load tournament data error!", kProgressRefused,
                          &progress);
  TournamentManager::InitTournamentData(progress);

  std::string lives;
  co_await TournamentStep(ClientAPI::GetTournamentLifes, "GetTournamentLifes error!", kLivesRefused, &lives);
  SaveManager::LoadTourLife(lives);
  SaveManager::onLoadDataComplete.Invoke();
}

kelvra::Routine SignInLoad::TournamentStep(ClientAPI api, const char* errorLine, const char* refusedText,
                                           std::string* description) {
  for (;;) {
    // A try that did not get through is handed over first and then retried from the tournament
    // client's own window, whose answer comes to the same callback.
    Awaited<ConnectionResult> reply;
    TournamentAPI::RunClientAPI(
        api, SaveManager::userName,
        [set = reply.Setter(), errorLine](const ConnectionResult& result) {
          if (!result.Succeeded()) Log::Write(errorLine);
          if (result.Succeeded() || result.description != kTransportFailure) set(result);
        },
        &SignOutFromLoad);
    co_await reply.Arrived();
    const ConnectionResult result = reply.Take();
    if (result.Succeeded()) {
      *description = result.description;
      co_return;
    }
    co_await WaitForRetry(refusedText);
  }
}

kelvra::Routine SignInLoad::WaitForRetry(std::string message) {
  Awaited<bool> retry;
  online::ShowConnectionProblem(
      message, [set = retry.Setter()] { set(true); }, &SignOutFromLoad);
  co_await retry.Arrived();
}

}  // namespace

// ---- credentials

void SaveManager::SaveUserName(const std::string& name) {
  userName = name;
  auto& prefs = kelvra::Preferences::Instance();
  prefs.SetString(PPK_USERNAME, name);
  prefs.Flush();
}

// The remembered password belongs to the server it was remembered for: another server address
// (a changed setting, a planted settings file) finds none.
std::string SaveManager::PasswordKey() {
  return std::string(PPK_PASSWORD) + "@" + kelvra::OriginText(LaunchOptions::Current().serverUrl);
}

bool SaveManager::PasswordMayBeSent() {
  const std::string& url = LaunchOptions::Current().serverUrl;
  // Addresses other than plain http, and plain http to this same machine, need no permission; for
  // the rest allowPlainHttpPassword decides.
  if (!kelvra::IsPlainHttpUrl(url) || kelvra::IsLoopbackUrl(url)) return true;
  if (LaunchOptions::Current().allowPlainHttpPassword) {
    Log::Write("Warning: the remembered password goes over plain http to " +
               kelvra::OriginText(url) + ", which anyone on the way can read");
    return true;
  }
  Log::Write("The remembered password is not sent over plain http to " + kelvra::OriginText(url) +
             "; sign in by hand or use https");
  return false;
}

void SaveManager::SavePassword(const std::string& pwd) {
  auto& store = kelvra::CredentialStore::Instance();
  if (!store.IsOpen()) return;  // nowhere to keep secrets (the browser: its session cookie signs in)
  store.Delete(PPK_PASSWORD);  // an older entry bound to no server
  if (!store.Set(PasswordKey(), pwd)) Log::Write("The password could not be remembered");
}

std::string SaveManager::LoadUserName() {
  return kelvra::Preferences::Instance().GetString(PPK_USERNAME, "");
}

std::string SaveManager::LoadPassword() {
  // An empty result means either that the password must not go to this address or that none is
  // stored; the first case leaves a line in the log.
  if (!PasswordMayBeSent()) return "";
  return kelvra::CredentialStore::Instance().Get(PasswordKey()).value_or("");
}

void SaveManager::RemoveUserName() {
  SignInLoad::Stop();  // a sign-out ends a load under way
  auto& prefs = kelvra::Preferences::Instance();
  prefs.DeleteKey(PPK_USERNAME);
  prefs.Flush();
  isLoadingLifes = true;
}

// ---- loading

void SaveManager::Init() { stars = std::map<std::string, std::int32_t>{}; }

void SaveManager::ResetPlayerState() {
  coin = NEW_USER_COIN;
  stars.reset();
  skills.reset();
  unlimitedPlay.reset();
  // Has to follow skills.reset(), because LoadDefaultSkills leaves an existing list alone.
  LoadDefaultSkills();
  // Replaces the items in place, so the list keeps its game types and their order. OnLifeChanged
  // is not raised for this.
  for (auto& item : LifeManager::lifeItems) item = LifeManager::LifeItem(item.gameType);
  isLoadingLifes = true;
  loadedUserName_.clear();
  // The channels' statements name the previous player, so they are reset together with that
  // player's data.
  for (SaveChannel* c : {&boostChannel, &campaignLivesChannel, &grantChannel, &tournamentLivesChannel})
    c->Reset();
}

void SaveManager::LoadData() {
  // Another account in the same run starts clean: nothing of the previous player carries over.
  if (!loadedUserName_.empty() && loadedUserName_ != userName) ResetPlayerState();
  loadedUserName_ = userName;
  if (!kelvra::Engine::TryInstance()) {
    Log::Write("The sign-in load needs the engine's frame loop");
    return;
  }
  LifeManager::EnsureExists(kelvra::Engine::Instance().Root());
  Init();
  SignInLoad::Restart();
}

void SaveManager::LoadCampaignData(const std::string& raw, bool coinIsNewer) {
  const std::string row = ValueText::Trim(raw).empty() ? DefaultRow(userName) : raw;
  auto fields = ValueText::Split(row, '\n');
  for (auto& f : fields)
    if (!f.empty() && f.back() == '\r') f.pop_back();
  if (fields.size() < kRowPositions) {
    Log::Write("Player row with " + std::to_string(fields.size()) + " of 7 fields");
    fields.resize(kRowPositions);
  }

  if (coinIsNewer) {
    Log::Write("Player row: the coin balance a transaction reported since is kept");
  } else if (auto value = ValueText::ParseInt(fields[1]); value && *value >= 0) {
    coin = *value;
  } else {
    Log::Write("Unreadable or negative coin balance: " + LogExcerpt(fields[1]));
  }
  onCoinChanged.Invoke();

  if (!stars) Init();
  if (!fields[2].empty()) {
    for (const auto& entry : ValueText::Split(fields[2], ',')) {
      if (entry.empty()) continue;
      const auto parts = ValueText::Split(entry, ':');
      const std::int32_t count =
          parts.size() == 2 ? ValueText::ParseInt(parts[1]).value_or(-1) : -1;
      const std::string level = parts.empty() ? "" : ValueText::Trim(parts[0]);
      if (count < 0 || level.empty()) {
        Log::Write("Skipped unreadable star entry: " + LogExcerpt(entry));
        continue;
      }
      auto [it, added] = stars->try_emplace(level, count);
      if (!added) it->second = std::max(it->second, count);  // a level twice: the better one
    }
  }

  if (!fields[3].empty()) {
    auto list = SkillItems::FromSaveData(fields[3]);
    if (list && !list->empty()) skills = std::move(*list);
  }

  if (!fields[6].empty()) {
    UnlimitedPlay grant(fields[6]);
    if (grant.IsStillValid()) unlimitedPlay = grant;
  }

  LoadLife(GameType::Campaign, fields[4], fields[5]);
}

// ---- coins

void SaveManager::UpdateCoin(std::int32_t newCoin) {
  if (newCoin < 0) {
    Log::Write("Negative coin balance " + std::to_string(newCoin) + " reported; shown as 0");
    newCoin = 0;
  }
  coin = newCoin;
  ++coinUpdates_;
  onCoinChanged.Invoke();
}

// ---- campaign progress

int SaveManager::GetCampaignLevel() {
  int best = 0;
  if (!stars) return best;
  // The keys are sorted as text, "10" before "9", so the last entry need not be the highest level
  // and the whole map is searched. Keys that are not numbers are passed over.
  for (const auto& [key, value] : *stars)
    if (auto level = ValueText::ParseInt(key)) best = std::max(best, static_cast<int>(*level));
  return best;
}

void SaveManager::SaveStar(int level, int starsCount, ResultCallback onFinished) {
  // Brought into 0..3 before the comparison, so an oversized count cannot beat a stored 3.
  starsCount = std::clamp(starsCount, 0, 3);
  if (!stars) Init();
  const std::string key = std::to_string(level);
  auto it = stars->find(key);
  // Stars do not go down: with 2 stored, a result of 3 is sent, while 2 or 1 is not.
  if (it != stars->end() && it->second >= starsCount) {
    // Nothing to send; a caller waiting to go on still hears back.
    if (onFinished) onFinished(ConnectionResult("true|Stars already saved", '|'));
    return;
  }
  (*stars)[key] = starsCount;
  // Memory already holds the new count, so the same result saved again while this request is out
  // is answered at once.
  Connection::SaveCampaignLevel(level, starsCount, std::move(onFinished));
}

void SaveManager::SaveCurrentStar(ResultCallback onFinished) {
  const auto result = currentLevelResult ? currentLevelResult() : std::nullopt;
  if (!result) {
    Log::Write("SaveCurrentStar: no level is being played");
    return;
  }
  if (!result->proof) return SaveStar(result->level, result->stars, std::move(onFinished));
  const int starsCount = std::clamp(result->stars, 0, 3);
  if (!stars) Init();
  const std::string key = std::to_string(result->level);
  const auto it = stars->find(key);
  const std::optional<int> before = it == stars->end() ? std::nullopt : std::optional<int>(it->second);
  if (before && *before >= starsCount) {
    if (onFinished) onFinished(ConnectionResult("true|Stars already saved", '|'));
    return;
  }
  (*stars)[key] = starsCount;
  Connection::SaveCampaignLevel(result->level, starsCount, *result->proof,
                                [key, starsCount, before, onFinished = std::move(onFinished)](const ConnectionResult& r) {
                                  // Refused: the server did not take these stars, nor does the map.
                                  if (!r.Succeeded() && stars && stars->count(key) && (*stars)[key] == starsCount) {
                                    if (before)
                                      (*stars)[key] = *before;
                                    else
                                      stars->erase(key);
                                  }
                                  if (onFinished) onFinished(r);
                                });
}

// ---- lives

int SaveManager::lifes() {
  return LifeManager::GetLife(currentGameType);
}

std::string SaveManager::GetLifeKey(GameType gameType) {
  // The key contains the game type and the user name, so the two pools, and several accounts on
  // one device, keep separate records.
  return std::string(PPK_LIFE) + GameTypeName(gameType) + "_" + userName;
}

std::string SaveManager::GetLastChangedLifeKey(GameType gameType) {
  return std::string(PPK_LAST_CHANGED_LIFE) + GameTypeName(gameType) + "_" + userName;
}

void SaveManager::SaveLife(GameType gameType, int life, kelvra::DateTime lastAddedTime) {
  // In UTC, so moving between time zones neither refills nor stalls the lives.
  const std::string timeText = kelvra::TimeText::FormatUtc(lastAddedTime);
  if (gameType == GameType::Tournament) {
    // Sent as name, count, time. The part after the name, "3," followed by the time, has the form
    // LoadTourLife splits again.
    SendTournamentLives(userName + "," + std::to_string(life) + "," + timeText);
  } else {
    SendStatement(campaignLivesChannel, PlayerRowQueries::UpdateLifes(life, timeText, userName),
                  nullptr);
  }
  // The device's copy is written at once, whatever becomes of the request.
  auto& prefs = kelvra::Preferences::Instance();
  prefs.SetInt(GetLifeKey(gameType), life);
  prefs.SetString(GetLastChangedLifeKey(gameType), timeText);
}

void SaveManager::LoadLife(GameType gameType, const std::string& lifeRaw,
                           const std::string& lastChangedLifeRaw) {
  kelvra::DateTime reference = LifeManager::GetCurrentTime();
  int count = maxLifes;
  if (!ValueText::Trim(lifeRaw).empty()) {
    if (auto value = ValueText::ParseInt(lifeRaw)) {
      count = *value;
    } else {
      Log::Write("Unreadable life count: " + lifeRaw);
    }
  }
  if (!lastChangedLifeRaw.empty()) {
    // An unreadable time starts the wait again from now (it must not fill the lives); one in the
    // future is brought back to now (it must not stop them until then).
    const auto parsed = kelvra::TimeText::ParseUtc(lastChangedLifeRaw);
    if (!parsed) {
      Log::Write(std::string("Unreadable time of the last life change (") + GameTypeName(gameType) +
                 "); counting from now");
    } else if (SecondsBetween(reference, *parsed) > kelvra::ServerClock::kMaxSkewSec) {
      Log::Write(std::string("Time of the last life change lies in the future (") +
                 GameTypeName(gameType) + "); counting from now");
    } else {
      reference = std::min(*parsed, reference);
    }
  }
  Log::Trace(std::string("SetLife ") + GameTypeName(gameType) + " : " + std::to_string(count));
  LifeManager::SetLife(gameType, count);
  LifeManager::SetLastUsedLife(gameType, reference);
  if (gameType == GameType::Tournament) isLoadingLifes = false;
}

void SaveManager::LoadTourLife(const std::string& dataRaw) {
  std::string count, timeText;
  // Empty data leaves both texts empty, which LoadLife reads as a full pool counted from now.
  if (!dataRaw.empty()) {
    const std::size_t comma = dataRaw.find(',');
    if (comma == std::string::npos) {
      Log::Write("Tournament lives without a time: " + dataRaw);
      count = dataRaw;
    } else {
      count = dataRaw.substr(0, comma);
      timeText = ValueText::Trim(dataRaw.substr(comma + 1));
    }
  }
  LoadLife(GameType::Tournament, count, timeText);
}

// ---- boosts

void SaveManager::AddSkill(BoostType boostType, int cnt, ReplyCallback onFininshed) {
  if (!skills) skills.emplace();
  auto it = std::find_if(skills->begin(), skills->end(),
                         [boostType](const SkillItem& s) { return s.boostType == boostType; });
  if (it != skills->end()) {
    // Added in 64 bits and then limited: 998 and 5 more gives 999, and a negative cnt stops at 0.
    const long long sum = static_cast<long long>(it->count) + cnt;
    it->count = static_cast<std::int32_t>(std::clamp<long long>(sum, 0, kMaxSkillCount));
  } else {
    skills->push_back(SkillItem{boostType, cnt});
  }
  onSkillChanged.Invoke();
  SaveSkill(std::move(onFininshed));
}

bool SaveManager::UseSkill(BoostType boostType, ReplyCallback onFinished) {
  return UseSkill(boostType, std::move(onFinished), nullptr);
}

bool SaveManager::UseSkill(BoostType boostType, ReplyCallback onFinished,
                           std::function<void(bool refused)> onFailed) {
  if (!skills) return false;
  auto it = std::find_if(skills->begin(), skills->end(),
                         [boostType](const SkillItem& s) { return s.boostType == boostType; });
  // When there is nothing to spend, no request is sent and neither callback runs; the false return
  // is the caller's sole answer.
  if (it == skills->end() || it->count <= 0) return false;
  // An entry that reaches 0 leaves the list. The iterator is invalid after that and must not be
  // used below.
  if (--it->count == 0) skills->erase(it);
  onSkillChanged.Invoke();
  SaveSkill(std::move(onFinished), std::move(onFailed));
  // True means the boost was taken in memory; how the save went is told through the callbacks.
  return true;
}

int SaveManager::GetSkillCount(BoostType type) {
  if (!skills) return 0;
  for (const auto& s : *skills)
    if (s.boostType == type) return s.count;
  return 0;
}

void SaveManager::SaveSkill(ReplyCallback onFininshed, std::function<void(bool refused)> onFailed) {
  // Writes the whole list, not the change, so the newest statement alone is enough to bring the
  // server up to date.
  const std::string text = skills ? SkillItems::ToSaveData(*skills) : std::string();
  SendStatement(boostChannel, PlayerRowQueries::UpdateBoost(text, userName), std::move(onFininshed),
                std::move(onFailed));
}

void SaveManager::LoadDefaultSkills() {
  // Keeps boosts that are already there, and without a configuration leaves skills unset. A list
  // read from the player row later replaces the defaults.
  if (skills || !GameConfigData::config) return;
  skills = GameConfigData::config->defaultSkills;
}

// ---- unlimited play

bool SaveManager::IsUnlimitedPlay() { return unlimitedPlay && unlimitedPlay->IsStillValid(); }

void SaveManager::AddUnlimitedPlay(int durationMinutes, std::function<void()> onFinished,
                                   std::function<void(bool refused)> onFailed) {
  // A grant still running is lengthened, so its remaining time is not lost; a missing or expired
  // one is replaced by a new grant.
  if (IsUnlimitedPlay()) {
    unlimitedPlay->Extend(durationMinutes);
  } else {
    unlimitedPlay = UnlimitedPlay(durationMinutes);
  }
  onUnlimitedPlayChanged.Invoke();
  SendStatement(
      grantChannel, PlayerRowQueries::UpdateUnlimitedTime(unlimitedPlay->ToString(), userName),
      [onFinished = std::move(onFinished)](const std::string&) {
        if (onFinished) onFinished();
      },
      std::move(onFailed));
}

// ---- tournament progress

bool SaveManager::SaveTournament(std::function<void(std::int32_t)> onLevelUpdated,
                                 std::function<void(const ConnectionResult&)> onResult) {
  const std::int32_t level = TournamentManager::currentTournamentLevel;
  if (kelvra::Time::Unscaled() - lastSavedTournament <= kTournamentSaveGuardSec) return false;
  const auto& selected = TournamentManager::selectedTourney;
  if (!selected) {
    Log::Write("SaveTournament: no tournament selected");
    return false;
  }
  const std::string data = userName + "," + selected->id;
  Log::Trace("SavedTour=> " + data);
  auto reported = std::make_shared<std::int32_t>(level);
  auto raised = std::make_shared<bool>(false);
  auto done = [reported, raised, onLevelUpdated = std::move(onLevelUpdated),
               onResult = std::move(onResult)](const ConnectionResult& result) {
    if (result.Succeeded() && !*raised) {
      *raised = true;
      ++*reported;
    }
    if (onLevelUpdated) onLevelUpdated(*reported);
    lastSavedTournament = static_cast<float>(kelvra::Time::Unscaled());
    if (onResult) onResult(result);
  };
  const auto won = currentLevelResult ? currentLevelResult() : std::nullopt;
  if (won && won->proof && won->level == level)
    TournamentAPI::SaveWonLevel(data, *won->proof, std::move(done));
  else
    TournamentAPI::RunClientAPI(ClientAPI::SaveTournament, data, std::move(done));
  return true;
}

}  // namespace KelvraMatch
