#include "online/Connection.h"
#include "common/LaunchOptions.h"

namespace KelvraMatch {

std::string Connection::SERVER_URL() {
  std::string base = LaunchOptions::Current().serverUrl;
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base + "/Game/KelvraMatch/";
}

}  // namespace KelvraMatch
