#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace kelvra {

// The command line of the game program.
struct ProgramOptions {
  std::optional<std::string> serverUrl;  // --server URL
  std::string dataDir;                   // --data-dir DIR (empty: DefaultDataDir())
  bool headless = false;                 // --headless
  std::string screenshotPath;            // --screenshot FILE
  std::optional<int> frames;             // --frames N
  std::string scriptPath;                // --script FILE
  std::optional<int> level;              // --level N
  std::optional<int> tournamentLevel;    // --tournament-level N
  std::optional<std::uint64_t> seed;     // --seed S
  bool allowPlainHttpPassword = false;   // --allow-plain-http-password
  bool verbose = false;                  // --verbose (development traces on the terminal)
  bool help = false;                     // --help
};

// Fills options from the arguments; returns an error text for an unknown option or a bad value.
std::optional<std::string> ParseProgramOptions(int argc, const char* const* argv, ProgramOptions& options);

// The player data folder when none is given: $XDG_DATA_HOME/kelvra-match when that is an
// absolute path, else $HOME/.local/share/kelvra-match, else ./data.
std::string DefaultDataDir(const char* xdgDataHome, const char* home);

// The value of `key=` in an ini-style file ('#' and ';' start comments, spaces around '=' are
// ignored); nullopt when the file or the key is missing.
std::optional<std::string> ReadSetting(const std::string& path, const std::string& key);

// The server address, first found of: the --server flag, the environment value, the server_url=
// line of <dataDir>/settings.ini, the default. Trailing slashes are dropped.
std::string ResolveServerUrl(const std::optional<std::string>& flag, const char* environment,
                             const std::string& dataDir, const std::string& defaultUrl);

}  // namespace kelvra
