#include "server/console/ConsoleHttp.h"

namespace kelvra::server::console {

const std::string& Request::Header(const std::string& lowerName) const {
  static const std::string empty;
  auto it = headers.find(lowerName);
  return it == headers.end() ? empty : it->second;
}

std::map<std::string, std::string> ParseCookies(const std::string& header) {
  std::map<std::string, std::string> cookies;
  size_t start = 0;
  while (start < header.size()) {
    size_t end = header.find(';', start);
    if (end == std::string::npos) end = header.size();
    std::string item = header.substr(start, end - start);
    size_t first = item.find_first_not_of(' '), last = item.find_last_not_of(' ');
    if (first != std::string::npos) item = item.substr(first, last - first + 1);
    size_t eq = item.find('=');
    if (eq != std::string::npos && eq > 0) cookies.emplace(item.substr(0, eq), item.substr(eq + 1));
    start = end + 1;
  }
  return cookies;
}

}  // namespace kelvra::server::console
