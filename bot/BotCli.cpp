#include "BotCli.h"

#include <charconv>
#include <cstdio>
#include <stdexcept>

namespace KelvraMatch {

const char* const kBotUsage =
    "usage: kelvra-bot [--campaign LEVELS] [--tournament LEVELS] [--seeds K] [--first-seed S]\n"
    "                  [--dt SECONDS] [--jobs J] [--max-chain N] [--verbose]\n"
    "                  [--board-seed S ...] [--log-out FILE]\n"
    "  LEVELS is a number, a range or a list: 7, 1-40, 1-5,9\n"
    "  --seeds K        play every level K times, seeds S .. S+K-1 (default 1)\n"
    "  --first-seed S   first seed (default 1)\n"
    "  --dt SECONDS     fixed frame time of the virtual clock (default 1/32; the play logs of\n"
    "                   1/16, 1/32, 1/64 and 1/128 replay, other frame times' do not)\n"
    "  --jobs J         play in J worker processes (default: one per processor)\n"
    "  --max-chain N    longest chain the bot draws, 3 or more (default 14)\n"
    "  --verbose        trace every move and state change on stderr\n"
    "  --board-seed S   deal the board of a run from S as it is, as from a seed a server issued\n"
    "                   for an attempt; give one per run, in the order of the runs (campaign\n"
    "                   levels, then tournament levels, each level's seeds in turn)\n"
    "  --log-out FILE   write every run's play log to FILE, one line a run in the order of the\n"
    "                   runs: LEVEL BOARD-SEED SCORE STARS LOG (STARS 0 for a loss; BOARD-SEED is\n"
    "                   the seed a replay deals the board from)\n"
    "Prints one line per level, then a summary. Exit status 0 when every run was played to a win\n"
    "or a loss, 1 when a run could not finish (missing or unreadable level, stuck board), 2 for a\n"
    "bad command line.\n";

namespace {

template <typename T>
bool ParseNumber(std::string_view s, T& out) {
  if (s.empty()) return false;
  const char* end = s.data() + s.size();
  auto [p, ec] = std::from_chars(s.data(), end, out);
  return ec == std::errc() && p == end;
}

}  // namespace

std::optional<std::vector<int>> ParseLevelList(std::string_view text) {
  std::vector<int> out;
  if (text.empty()) return std::nullopt;
  while (!text.empty()) {
    const std::size_t comma = text.find(',');
    const std::string_view part = text.substr(0, comma);
    text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
    if (comma != std::string_view::npos && text.empty()) return std::nullopt;
    int a = 0, b = 0;
    const std::size_t dash = part.find('-');
    if (dash == std::string_view::npos) {
      if (!ParseNumber(part, a)) return std::nullopt;
      b = a;
    } else if (!ParseNumber(part.substr(0, dash), a) || !ParseNumber(part.substr(dash + 1), b)) {
      return std::nullopt;
    }
    if (a < 1 || b < a || b > 9999) return std::nullopt;
    for (int n = a; n <= b; ++n) out.push_back(n);
  }
  return out;
}

std::optional<std::string> ParseBotCommandLine(const std::vector<std::string>& args, BotCommandLine& out) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string& v) -> bool {
      if (i + 1 >= args.size()) return false;
      v = args[++i];
      return true;
    };
    std::string v;
    if (a == "--help" || a == "-h") {
      out.help = true;
    } else if (a == "--verbose" || a == "-v") {
      out.verbose = true;
    } else if (a == "--campaign" || a == "--tournament") {
      if (!value(v)) return a + " needs a level list";
      auto list = ParseLevelList(v);
      if (!list) return "bad level list \"" + v + "\" (expected e.g. 7, 1-40 or 1-5,9)";
      auto& target = a == "--campaign" ? out.campaign : out.tournament;
      target.insert(target.end(), list->begin(), list->end());
    } else if (a == "--seeds") {
      if (!value(v) || !ParseNumber(v, out.seeds) || out.seeds < 1) return "--seeds needs a count of 1 or more";
    } else if (a == "--first-seed") {
      if (!value(v) || !ParseNumber(v, out.firstSeed)) return "--first-seed needs a number";
    } else if (a == "--board-seed") {
      std::uint64_t s = 0;
      if (!value(v) || !ParseNumber(v, s)) return "--board-seed needs a whole number";
      out.boardSeeds.push_back(s);
    } else if (a == "--log-out") {
      if (!value(v) || v.empty()) return "--log-out needs a file name";
      out.logOut = v;
    } else if (a == "--jobs") {
      if (!value(v) || !ParseNumber(v, out.jobs) || out.jobs < 1 || out.jobs > 64)
        return "--jobs needs a count from 1 to 64";
    } else if (a == "--max-chain") {
      if (!value(v) || !ParseNumber(v, out.maxChain) || out.maxChain < 3 || out.maxChain > 81)
        return "--max-chain needs a length from 3 to 81";
    } else if (a == "--dt") {
      if (!value(v)) return "--dt needs seconds";
      try {
        std::size_t used = 0;
        out.frameSec = std::stod(v, &used);
        if (used != v.size()) throw std::invalid_argument(v);
      } catch (...) {
        return "--dt needs seconds, e.g. 0.0333";
      }
      if (!(out.frameSec >= 0.001 && out.frameSec <= 0.25)) return "--dt must lie between 0.001 and 0.25 s";
    } else {
      return "unknown argument \"" + a + "\"";
    }
  }
  if (!out.help && out.campaign.empty() && out.tournament.empty()) return "nothing to play: give --campaign or --tournament";
  return std::nullopt;
}

std::string BotLevelStats::Line() const {
  const double stars = wins > 0 ? static_cast<double>(starsOfWins) / wins : 0.0;
  const double moves = runs > 0 ? static_cast<double>(movesUsed) / runs : 0.0;
  char buf[160];
  std::snprintf(buf, sizeof buf, "level %d: wins %d/%d, stars %.1f (%d/%d/%d), moves %.1f", level, wins, runs, stars,
                winsWithStars[1], winsWithStars[2], winsWithStars[3], moves);
  std::string line = buf;
  if (stuck > 0) line += "  (" + std::to_string(stuck) + " unfinished: " + firstProblem + ")";
  return line;
}

}  // namespace KelvraMatch
