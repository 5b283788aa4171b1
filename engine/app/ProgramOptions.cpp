#include "engine/app/ProgramOptions.h"

#include <charconv>
#include <fstream>
#include <string_view>

#include "engine/app/TextLines.h"
#include "engine/io/DataFolder.h"

namespace kelvra {
namespace {


// The whole text must be the number: from_chars stops at the first character it cannot use, so
// "12x" is refused, as are an empty text and a value too large for T.
template <typename T>
bool ParseNumber(std::string_view s, T& out) {
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && end == s.data() + s.size();
}

}  // namespace

std::optional<std::string> ParseProgramOptions(int argc, const char* const* argv, ProgramOptions& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    std::string v;
    auto value = [&]() -> bool {
      if (i + 1 >= argc) return false;
      v = argv[++i];
      return !v.empty();
    };
    if (arg == "--help" || arg == "-h") {
      o.help = true;
    } else if (arg == "--allow-plain-http-password") {
      o.allowPlainHttpPassword = true;
    } else if (arg == "--verbose") {
      o.verbose = true;
    } else if (arg == "--headless") {
      o.headless = true;
    } else if (arg == "--server") {
      if (!value()) return "--server needs a URL";
      o.serverUrl = v;
    } else if (arg == "--data-dir") {
      if (!value()) return "--data-dir needs a folder";
      o.dataDir = v;
    } else if (arg == "--screenshot") {
      if (!value()) return "--screenshot needs a file name";
      o.screenshotPath = v;
    } else if (arg == "--frames") {
      int n = 0;
      if (!value() || !ParseNumber(v, n) || n < 1) return "--frames needs a count of at least 1";
      o.frames = n;
    } else if (arg == "--script") {
      if (!value()) return "--script needs a file name";
      o.scriptPath = v;
    } else if (arg == "--level" || arg == "--tournament-level") {
      int n = 0;
      if (!value() || !ParseNumber(v, n) || n < 1) return std::string(arg) + " needs a level number of at least 1";
      (arg == "--level" ? o.level : o.tournamentLevel) = n;
    } else if (arg == "--seed") {
      std::uint64_t s = 0;
      if (!value() || !ParseNumber(v, s)) return "--seed needs a whole number";
      o.seed = s;
    } else {
      return "unknown option " + std::string(arg);
    }
  }
  return std::nullopt;
}

std::string DefaultDataDir(const char* xdgDataHome, const char* home) {
  if (xdgDataHome && xdgDataHome[0] == '/') return std::string(xdgDataHome) + "/kelvra-match";
  if (home && home[0] == '/') return std::string(home) + "/.local/share/kelvra-match";
  return "./data";
}

std::optional<std::string> ReadSetting(const std::string& path, const std::string& key) {
  if (!DataFolder::IsTrustedFile(path)) return std::nullopt;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    const std::string_view s = TrimLine(line);
    if (s.empty() || s.front() == '#' || s.front() == ';') continue;
    // The first '=' splits the line, so a value may itself contain '='. The first line with the
    // key wins.
    const auto eq = s.find('=');
    if (eq == std::string_view::npos || TrimLine(s.substr(0, eq)) != key) continue;
    return std::string(TrimLine(s.substr(eq + 1)));
  }
  return std::nullopt;
}

std::string ResolveServerUrl(const std::optional<std::string>& flag, const char* environment,
                             const std::string& dataDir, const std::string& defaultUrl) {
  // An empty flag, environment value or setting counts as not given. The slash loop keeps at least
  // one character, so "/" stays "/".
  std::string url = defaultUrl;
  if (flag && !flag->empty())
    url = *flag;
  else if (environment && *environment)
    url = environment;
  else if (auto fromFile = ReadSetting(dataDir + "/settings.ini", "server_url"); fromFile && !fromFile->empty())
    url = *fromFile;
  while (url.size() > 1 && url.back() == '/') url.pop_back();
  return url;
}

}  // namespace kelvra
