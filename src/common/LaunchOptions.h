#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace KelvraMatch {

// How the program was started: filled by main() from the command line, the environment and the
// settings file of the data folder; read by the scenes and services.
struct LaunchOptions {
  std::string serverUrl = "http://127.0.0.1:8787";  // scheme and host of the game server
  std::string dataDir;                              // player data folder (preferences, credentials)
  bool headless = false;
  std::optional<int> level;                          // --level N: open campaign level N directly
  std::optional<int> tournamentLevel;                // --tournament-level N
  std::optional<std::uint64_t> seed;                 // --seed S: fix the random source
  // Deals every level's board from this seed as it is, as from an attempt's seed (the bot's
  // --board-seed): the board a server's replay of that seed deals.
  std::optional<std::uint64_t> boardSeed;
  bool debugLogin = false;                           // debug builds only: the debug sign-in
  // A remembered password goes over plain http only to a loopback server, unless this is set.
  bool allowPlainHttpPassword = false;               // --allow-plain-http-password

  static LaunchOptions& Current();
};

}  // namespace KelvraMatch
