// Fuzzes everything the game reads from the server: reply lines, account records, transaction
// replies, the configuration document, tournament records, leaderboard pages and boost list text.
// None of it may crash or read past its end, whatever the server sends.
#include <cstdint>
#include <string>

#include "engine/core/Log.h"
#include "online/Connection.h"
#include "online/GameConfigData.h"
#include "player/SkillItem.h"
#include "tournament/LeaderboardData.h"
#include "tournament/TourneyData.h"

using namespace KelvraMatch;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static bool quiet = (kelvra::Log::SetEcho(false), true);
  (void)quiet;
  const std::string text(reinterpret_cast<const char*>(data), size);
  ConnectionResult line(text, '|');
  line.Init(text, '#');
  TransactionResult transaction(text);
  LoginData login(text);
  KelvraUserData record(text);
  GameConfigData::FromJson(text);
  TourneyData::Parse(text);
  TourLeaderboardData::ParsePage(text);
  CampaignLeaderboardData::ParsePage(text);
  if (auto boosts = SkillItems::FromSaveData(text)) SkillItems::ToSaveData(*boosts);
  return 0;
}
