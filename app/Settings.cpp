/*
 * Reads the program's settings from the command line, the environment and an ini file.
 * ParseCommandLine walks the arguments once and fills a CommandLine, stopping at the first error
 * with its text. ResolveServerUrl then picks one address from the flag, the environment value and
 * ReadSetting's result, taking the first that is not empty. The helpers work on string views, so
 * text is copied only where it has to outlive its source.
 */
#include "app/Settings.h"

#include <charconv>
#include <fstream>
#include <string_view>

namespace KelvraMatch {
namespace {

// Stripping '\r' lets files with Windows line ends read the same as others. The result still
// points into the caller's text.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

template <typename T>
bool ParseNumber(std::string_view s, T& out) {
  // from_chars stops at the first character it can't use, so "12x" yields 12 with end on the 'x'.
  // Comparing end with the end of the text rejects that; empty and out-of-range input is reported
  // through ec.
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && end == s.data() + s.size();
}

}  // namespace

std::optional<std::string> ParseCommandLine(int argc, const char* const* argv, CommandLine& cl) {
  cl.launch.dataDir = "./data";
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // Takes the next argument as the option's value and moves i past it, so the loop does not read
    // it again as an option.
    auto value = [&](std::string& out) -> bool {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    std::string v;
    if (arg == "--help" || arg == "-h") {
      cl.help = true;
    } else if (arg == "--headless") {
      cl.launch.headless = true;
    } else if (arg == "--server") {
      if (!value(v) || v.empty()) return "--server needs a URL";
      cl.serverUrl = v;
    } else if (arg == "--data-dir") {
      if (!value(v) || v.empty()) return "--data-dir needs a folder";
      cl.launch.dataDir = v;
    } else if (arg == "--screenshot") {
      if (!value(v) || v.empty()) return "--screenshot needs a file name";
      cl.screenshotPath = v;
    } else if (arg == "--frames") {
      int n = 0;
      if (!value(v) || !ParseNumber(v, n) || n < 1) return "--frames needs a count of at least 1";
      cl.frames = n;
    } else if (arg == "--script") {
      if (!value(v) || v.empty()) return "--script needs a file name";
      cl.scriptPath = v;
    } else if (arg == "--level" || arg == "--tournament-level") {
      int n = 0;
      if (!value(v) || !ParseNumber(v, n) || n < 1) return std::string(arg) + " needs a level number of at least 1";
      (arg == "--level" ? cl.launch.level : cl.launch.tournamentLevel) = n;
    } else if (arg == "--seed") {
      std::uint64_t s = 0;
      if (!value(v) || !ParseNumber(v, s)) return "--seed needs a whole number";
      cl.launch.seed = s;
    } else {
      return "unknown option " + std::string(arg);
    }
  }
  // Reached after --help too: parsing goes on past it, so a bad option later on the line still
  // gives an error.
  return std::nullopt;
}

std::optional<std::string> ReadSetting(const std::string& path, const std::string& key) {
  std::ifstream in(path);
  std::string line;
  // A file that can't be opened ends this loop at once and counts as having no such key.
  while (std::getline(in, line)) {
    std::string_view s = Trim(line);
    if (s.empty() || s.front() == '#' || s.front() == ';') continue;
    const auto eq = s.find('=');
    if (eq == std::string_view::npos || Trim(s.substr(0, eq)) != key) continue;
    // The first matching line wins, split at its first '=', so "k = a=b" gives "a=b".
    return std::string(Trim(s.substr(eq + 1)));
  }
  return std::nullopt;
}

std::string ResolveServerUrl(const std::optional<std::string>& flag, const std::optional<std::string>& env,
                             const std::string& dataDir) {
  std::string url = LaunchOptions{}.serverUrl;
  if (flag && !flag->empty())
    url = *flag;
  else if (env && !env->empty())
    url = *env;
  else if (auto fromFile = ReadSetting(dataDir + "/settings.ini", "server_url"); fromFile && !fromFile->empty())
    url = *fromFile;
  while (url.size() > 1 && url.back() == '/') url.pop_back();
  // The size test in the loop above leaves a lone "/" in place.
  return url;
}

}  // namespace KelvraMatch
