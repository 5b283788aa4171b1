#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "engine/core/Event.h"

namespace KelvraMatch {

enum class ServerResult : std::int32_t { Success = 0, Error = 1 };

// Text shown to the player when the server sent a reply that cannot be read.
inline constexpr const char* kUnreadableReplyText = "Unexpected reply from the server";

// One parsed reply line: "true|description|parameter" (the separator is "|" for every game
// script, "#" for the tournament admin script). No escaping, no trimming; fields after the third
// are ignored. A reply without any separator is refused (Error, kUnreadableReplyText) and logged.
class ConnectionResult {
 public:
  ConnectionResult() = default;
  ConnectionResult(const std::string& text, char separator) { Init(text, separator); }
  virtual ~ConnectionResult() = default;

  // (Re)fills the three fields from a reply. A reply with fewer than three fields keeps the
  // previous parameter.
  void Init(const std::string& text, char separator);

  ServerResult result = ServerResult::Error;
  std::string description;
  std::optional<std::string> parameter;

  bool Succeeded() const { return result == ServerResult::Success; }
};

// A level attempt the server opened: its id, and the seed the level's board is dealt from.
struct LevelAttempt {
  std::string id;
  std::uint64_t seed = 0;
};
// Reads an attempt reply, "true|" + id + "|" + seed: nullopt for a refusal, or for a reply that
// is not one (an id of letters and digits, a seed a decimal 64-bit number).
std::optional<LevelAttempt> ReadLevelAttempt(const ConnectionResult& reply);

// What the server replays before it believes a won level: the attempt the board was dealt from,
// the score the level ended with, and the level's play log.
struct ResultProof {
  std::string attemptId;
  int score = 0;
  std::string playLog;
};

// A player's verified run of a level as the server keeps it: the play log, the level and the seed
// its board was dealt from.
struct RecordedRun {
  std::string playLog;
  int level = 0;
  std::uint64_t seed = 0;
};
// Reads a run reply, "true|" + log + "|" + level + "," + seed: nullopt for a refusal ("No recorded
// run for this player") or a reply that is not one.
std::optional<RecordedRun> ReadRecordedRun(const ConnectionResult& reply);

enum class TransactionType : std::int32_t { GooglePlay = 0, UseCoin = 1 };
const char* TransactionTypeName(TransactionType type);

// A coin transaction's reply: the line fields plus the balance after it (third field). A third
// field that is not a 32-bit decimal integer makes the reply a refusal (balance left alone).
class TransactionResult : public ConnectionResult {
 public:
  TransactionResult() = default;
  TransactionResult(const std::string& text, char separator = '|');

  std::optional<std::int32_t> currentCoin;
};

// The account record of a signed-in player: one value per line, by position.
class KelvraUserData {
 public:
  KelvraUserData() = default;                       // the empty record
  explicit KelvraUserData(const std::string& record);

  std::string id;
  std::string adddate;
  bool baned = false;
  std::string currentTitle;
  std::string referrer;
  std::string username;
  std::string name;
  std::string nationality;
  std::string sex;
  std::string birthDay;
  std::string hp;
  std::string email;
  std::string country;
  std::int32_t totalKP = 0;  // a line 13 that is not a decimal number reads as 0 (logged)
};

// The parsed reply of a sign-in: "true|message|record". Success needs "true" exactly. A "true"
// reply without a record is refused with kUnreadableReplyText (logged).
class LoginData {
 public:
  LoginData() = default;
  explicit LoginData(const std::string& reply);

  bool isLoginSuccessfully = false;
  std::string statusDescription;
  std::optional<KelvraUserData> user;

  std::string ToString() const;  // diagnostic text
};

// Every exchange with the game server except the tournament scripts. All operations return at
// once and report through their callbacks on the main thread. An HTTP failure logs, opens the
// connection-problem window with Retry (which sends the same request again, with the same
// idempotency key) and calls nothing.
class Connection {
 public:
  using StringCallback = std::function<void(const std::string&)>;
  using ResultCallback = std::function<void(const ConnectionResult&)>;
  using TransactionCallback = std::function<void(const TransactionResult&)>;
  using LoginSuccessCallback = std::function<void(const KelvraUserData&)>;
  using LoginFailedCallback = std::function<void(const LoginData&)>;

  // The signed-in player's name, carried in the fields of the coin and campaign calls (the save
  // store's `userName` is this string).
  static inline std::string userName;
  // Raised with the balance of every successful coin transaction; the save store applies it.
  static inline kelvra::Event<std::int32_t> onBalanceReported;

  Connection() = delete;

  // Scheme and host from the launch options, then "/Game/KelvraMatch/".
  static std::string SERVER_URL();

  static void RunBasicQuery(const std::string& query, StringCallback onSuccess = nullptr);
  // As above; the caller also hears of a failure: onFailed(true) for a reply "error",
  // onFailed(false) for each try that did not get through (Retry can still reach onSuccess).
  // wayOut, when given, is the connection-problem window's Exit for this request.
  static void RunBasicQuery(const std::string& query, StringCallback onSuccess,
                            std::function<void(bool refused)> onFailed,
                            std::function<void()> wayOut = nullptr);
  static void RegisterNewUser(const std::string& username, const std::string& email,
                              const std::string& password, ResultCallback registrationResult);
  static void Login(const std::string& username, const std::string& password,
                    LoginSuccessCallback onSuccess, LoginFailedCallback onFailed);
  // The remembered sign-in where no password is kept (the browser): the server's session cookie
  // stands for the account. Answered like a sign-in; a session that is gone is refused.
  static void ResumeSession(LoginSuccessCallback onSuccess, LoginFailedCallback onFailed);
  // Ends the server's session. No connection-problem window: the player is signed out here
  // whatever the server says; done runs once the request is over, answered or not.
  static void Logout(std::function<void()> done = nullptr);

  static void Campaign(const std::string& action, const std::string& data,
                       ResultCallback onFinished = nullptr);
  // As Campaign, without the waiting screen or the connection-problem window: for what a screen
  // shows on the side (the daily challenge's card), which does without it when unreachable.
  static void QuietCampaign(const std::string& action, const std::string& data, ResultCallback onFinished);
  static void SaveCampaignLevel(int level, int star, ResultCallback onFinished = nullptr);
  // The same with what the server replays: the attempt and score after the stars, the log in a
  // third field.
  static void SaveCampaignLevel(int level, int star, const ResultProof& proof, ResultCallback onFinished);
  // Opens an attempt at a campaign level (named with the digest of its file, Sha256Hex): the
  // reply carries the attempt and the seed to deal its board from (ReadLevelAttempt).
  static void StartCampaignLevel(int level, const std::string& digest, ResultCallback onFinished);
  // The verified run of the campaign level the player reached last (ReadRecordedRun).
  static void GetCampaignRun(const std::string& playerName, ResultCallback onFinished);
  static void GetCampaignLeaderboard(int page, ResultCallback onFinished);

  // storeReceipt travels beside the fields (header "X-Store-Receipt"), as the idempotency key does.
  static void Transaction(TransactionType type, const std::string& field,
                          TransactionCallback onFinished = nullptr, const std::string& storeReceipt = "");
  static void BuyCoin(const std::string& productId, TransactionCallback onFinished = nullptr);
  // The store credit of a purchase with the store's receipt, which the server checks.
  static void BuyCoin(const std::string& productId, const std::string& storeReceipt,
                      TransactionCallback onFinished);
  static void UseCoin(int amount, const std::string& description,
                      TransactionCallback onFinished = nullptr);

  // Downloads the configuration document unless it is loaded already (then nothing is called).
  static void LoadGameConfig(ResultCallback onSucceed);

  // Hook run after a configuration download, before onSucceed (the store's product set-up).
  static inline std::function<void()> onConfigLoaded;
};

}  // namespace KelvraMatch
