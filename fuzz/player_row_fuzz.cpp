// Fuzzes the player's server row as the sign-in load reads it: coins, stars, boosts, campaign
// lives with their time and the unlimited-play grant, and the tournament lives text. Whatever the
// server sends, nothing may crash, overflow or leave the lives outside 0..5.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/core/Log.h"
#include "engine/io/Clock.h"
#include "player/LifeManager.h"
#include "player/SaveManager.h"

using namespace KelvraMatch;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static bool ready = [] {
    kelvra::Log::SetEcho(false);
    kelvra::ServerClock::Make();  // the lives read the game clock, as in the program
    LifeManager::lifeItems.emplace_back(GameType::Campaign);
    LifeManager::lifeItems.emplace_back(GameType::Tournament);
    return true;
  }();
  (void)ready;
  const std::string text(reinterpret_cast<const char*>(data), size);
  SaveManager::ResetPlayerState();  // each input starts from a fresh player, as a sign-in does
  SaveManager::LoadCampaignData(text);
  SaveManager::LoadTourLife(text);
  for (const auto& item : LifeManager::lifeItems)
    if (item.lifes() < 0 || item.lifes() > SaveManager::maxLifes) std::abort();
  if (SaveManager::coin < 0) std::abort();
  if (SaveManager::unlimitedPlay) SaveManager::unlimitedPlay->GetTimeLeft();
  return 0;
}
