#pragma once
#include <algorithm>
#include <thread>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace KelvraMatch {

// One worker process per processor (the results are the same for any number of workers).
inline int DefaultJobs() { return std::max(1, static_cast<int>(std::thread::hardware_concurrency())); }

// The command line of kelvra-bot.
struct BotCommandLine {
  std::vector<int> campaign;      // campaign levels to play, in order
  std::vector<int> tournament;    // tournament levels to play
  int seeds = 1;                  // runs per level, seeds firstSeed .. firstSeed + seeds - 1
  std::uint64_t firstSeed = 1;
  double frameSec = 1.0 / 32.0;
  int jobs = DefaultJobs();        // worker processes; results do not depend on it
  int maxChain = 14;              // longest chain the bot draws
  bool verbose = false;
  bool help = false;
  // --board-seed S, once per run: the k-th run's board is dealt from the k-th S as it is (a seed
  // a server issued for an attempt).
  std::vector<std::uint64_t> boardSeeds;
  std::string logOut;             // --log-out FILE: every run's play log
};

// "7", "1-40", "1-5,9,12-14" → the level numbers; nullopt when malformed or out of 1..9999.
std::optional<std::vector<int>> ParseLevelList(std::string_view text);

// Fills `out`; returns an error message for a bad command line.
std::optional<std::string> ParseBotCommandLine(const std::vector<std::string>& args, BotCommandLine& out);

// Totals of one level's runs and the line printed for it.
struct BotLevelStats {
  int level = 0;
  int runs = 0, wins = 0;
  long long starsOfWins = 0;
  int winsWithStars[4] = {0, 0, 0, 0};   // won runs by their stars (0 to 3)
  long long movesUsed = 0;
  int stuck = 0;                  // runs that could not finish (counted as losses)
  std::string firstProblem;       // the ending of the first such run

  // "level N: wins W/K, stars S.S (a/b/c), moves M.M": stars are the mean over won runs (0.0
  // without a win) and how many wins had 1, 2 and 3 stars; moves the mean over all runs.
  std::string Line() const;
};

extern const char* const kBotUsage;

}  // namespace KelvraMatch
