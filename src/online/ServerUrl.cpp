#include "online/Connection.h"
#include "common/LaunchOptions.h"
#include "engine/io/HttpClient.h"

namespace KelvraMatch {

std::string Connection::SERVER_URL() {
  std::string base = LaunchOptions::Current().serverUrl;
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base + "/Game/KelvraMatch/";
}

namespace {
// Only the configured game server's own replies may set the game clock.
[[maybe_unused]] const bool kClockFollowsGameServer =
    (kelvra::HttpClient::SetDefaultClockOrigin([] { return LaunchOptions::Current().serverUrl; }), true);
}  // namespace

}  // namespace KelvraMatch
