#pragma once
#include <optional>
#include <string>

#include "scenes/LaunchOptions.h"

namespace KelvraMatch {

// What the command line asked for.
struct CommandLine {
  LaunchOptions launch;                 // dataDir, headless, level, tournamentLevel, seed
  std::optional<std::string> serverUrl; // --server
  std::string screenshotPath;
  std::optional<int> frames;
  std::string scriptPath;
  bool help = false;
};

// Fills cl from the arguments; returns an error text for an unknown option or a bad value.
std::optional<std::string> ParseCommandLine(int argc, const char* const* argv, CommandLine& cl);

// The server address: --server, else KELVRA_SERVER_URL, else the server_url= line of
// <dataDir>/settings.ini, else LaunchOptions' default. Trailing slashes are dropped.
std::string ResolveServerUrl(const std::optional<std::string>& flag, const std::optional<std::string>& env,
                             const std::string& dataDir);
// The value of `key=` in an ini-style file (comments with '#' or ';', spaces around '=' allowed).
std::optional<std::string> ReadSetting(const std::string& path, const std::string& key);

}  // namespace KelvraMatch
