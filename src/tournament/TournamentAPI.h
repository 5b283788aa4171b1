#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "online/Connection.h"

namespace KelvraMatch {

// Actions of the tournament admin script, sent by member name.
enum class AdminAPI : std::int32_t {
  GetLeaderboardAtPage = 0,
  GetBotLeaderboard = 1,
  GetTournamentList = 2,
  GetWinnerList = 3,
  GetPlayerRank = 4,  // "tourId,username": the player's place and how many entered
};

// Actions of the tournament script, sent by member name.
enum class ClientAPI : std::int32_t {
  SaveTournament = 0,
  SaveTournamentLifes = 1,
  GetTournamentData = 2,
  GetTournamentLifes = 3,
  IsAllowedPlayTournament = 4,
};

const char* AdminAPIName(AdminAPI api);
const char* ClientAPIName(ClientAPI api);

// Client of "Admin.php" (replies split on "#") and "Tournament.php" (split on "|"). No waiting
// screen. A transport failure hands the callback "false|Connection error" first, then opens the
// connection-problem window whose Retry sends the same request again (same idempotency key) and
// reaches the same callback with the final reply.
class TournamentAPI {
 public:
  // The description of the Error a caller hears when a request did not get through.
  static constexpr const char* kConnectionErrorText = "Connection error";
  using ConnectionResultCallback = std::function<void(const ConnectionResult&)>;

  TournamentAPI() = delete;

  static void RunAdminAPI(AdminAPI api, const std::string& data,
                          ConnectionResultCallback callback = nullptr);
  static void RunClientAPI(ClientAPI api, const std::string& data,
                           ConnectionResultCallback callback = nullptr);
  // As above, with the connection-problem window's Exit for this request.
  static void RunClientAPI(ClientAPI api, const std::string& data, ConnectionResultCallback callback,
                           std::function<void()> wayOut);
  // The progress save of a won level, with what the server replays: the attempt and the score
  // after the tournament, the log in a third field.
  static void SaveWonLevel(const std::string& data, const ResultProof& proof, ConnectionResultCallback callback);
  // Opens an attempt at the player's next level of a tournament (named with the digest of its
  // file): the reply carries the attempt and the seed to deal its board from (ReadLevelAttempt).
  // A request that does not get through is not handed to the callback (its window's Retry is).
  static void StartTournamentLevel(const std::string& userName, const std::string& tourId, int level,
                                   const std::string& digest, ConnectionResultCallback callback);
  // A player's verified run of their last tournament level (ReadRecordedRun); like the attempt,
  // only the server's own answer reaches the callback.
  static void GetTournamentRun(const std::string& tourId, const std::string& playerName,
                               ConnectionResultCallback callback);
};

}  // namespace KelvraMatch
