#pragma once
#include <functional>
#include <optional>
#include <string>

#include "online/Connection.h"

namespace KelvraMatch {

// The day's challenge as the server describes it: "true|day|level,secondsLeft,myScore" (the
// player's score -1 while they have none).
struct DailyChallengeInfo {
  std::string day;  // "YYYY-MM-DD", UTC
  int level = 0;    // a campaign level
  double secondsLeft = 0;
  long long myScore = -1;

  bool Played() const { return myScore >= 0; }
};
// nullopt for a refusal or for a reply that is not one.
std::optional<DailyChallengeInfo> ReadDailyChallenge(const ConnectionResult& reply);

// Client of the daily challenge's actions of "Campaign.php". What the card shows on the side
// asks quietly (no waiting screen, no connection-problem window; a request that did not get
// through hands the callback "false|" + kUnreachableText). Starting and saving a play wait on
// the server: the waiting screen shows, and a request that did not get through opens the
// connection-problem window, whose Retry sends it again (same idempotency key) and reaches the
// callback with the server's answer; only that answer reaches it.
class DailyChallengeAPI {
 public:
  static constexpr const char* kUnreachableText = "The server cannot be reached now";

  DailyChallengeAPI() = delete;

  // GetDailyChallenge: "" for today, "yesterday", or a day.
  static void GetChallenge(const std::string& day, Connection::ResultCallback onFinished);
  // GetDailyLeaderboard: "today" or "yesterday", and the page.
  static void GetLeaderboard(const std::string& day, int page, Connection::ResultCallback onFinished);
  // Opens the signed-in player's attempt at the day's challenge, named with the digest of its
  // level file: the reply carries the attempt and the day's seed (ReadLevelAttempt), or the
  // refusal the player is shown ("You have played today's challenge"). wayOut is the
  // connection-problem window's Exit for it (the callback then hears nothing).
  static void Start(const std::string& day, const std::string& digest, Connection::ResultCallback onFinished,
                    std::function<void()> wayOut = nullptr);
  // A won challenge: the attempt and the score after the day, the play log in a field of its
  // own, which the server replays before it ranks the score.
  static void SaveWin(const std::string& day, const ResultProof& proof, Connection::ResultCallback onFinished);
};

}  // namespace KelvraMatch
