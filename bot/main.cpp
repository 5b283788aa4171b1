// kelvra-bot: plays levels headless to their end and prints how often each is won.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "BotCli.h"
#include "BotRunner.h"
#include "engine/core/Log.h"

using namespace KelvraMatch;

namespace {

struct Task {
  int index = 0;   // the run's place in the order of the command line
  bool tournament = false;
  int level = 0;
  std::uint64_t seed = 0;
  std::optional<std::uint64_t> boardSeed;   // --board-seed: the board dealt from it as it is
};

// The task travels with its result because worker files are read one after another, so a position
// in the list no longer tells which run it was.
struct Outcome {
  Task task;
  BotRunResult result;
};

BotRunner::Options RunnerOptions(const BotCommandLine& cl) {
  BotRunner::Options o;
  o.frameSec = cl.frameSec;
  o.planner.maxLength = cl.maxChain;
  if (cl.verbose) o.trace = [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
  return o;
}

Outcome PlayOne(BotRunner& runner, const Task& t, bool verbose) {
  if (verbose)
    std::fprintf(stderr, "%s level %d, seed %llu\n", t.tournament ? "tournament" : "campaign", t.level,
                 static_cast<unsigned long long>(t.seed));
  Outcome o{t, runner.Play(t.tournament, t.level, t.seed, t.boardSeed)};
  if (verbose)
    std::fprintf(stderr, "  -> %s level %d, seed %llu: %s, stars %d, moves %d, score %d, %.1f s of game time\n",
                 t.tournament ? "tournament" : "campaign", t.level, static_cast<unsigned long long>(t.seed),
                 o.result.ending.c_str(), o.result.stars, o.result.movesUsed, o.result.score, o.result.gameSec);
  return o;
}

// One record per line: tournament level seed won stars moves score board-seed log ending (a play
// log has no blanks; "-" for none).
std::string Encode(const Outcome& o) {
  std::ostringstream s;
  s << o.task.index << ' ' << o.task.tournament << ' ' << o.task.level << ' ' << o.task.seed << ' ' << o.result.won << ' ' << o.result.stars
    << ' ' << o.result.movesUsed << ' ' << o.result.score << ' ' << o.result.boardSeed << ' '
    << (o.result.playLog.empty() ? "-" : o.result.playLog) << ' ' << o.result.ending << '\n';
  return s.str();
}

bool Decode(const std::string& line, Outcome& o) {
  std::istringstream s(line);
  if (!(s >> o.task.index >> o.task.tournament >> o.task.level >> o.task.seed >> o.result.won >> o.result.stars >> o.result.movesUsed >>
        o.result.score >> o.result.boardSeed >> o.result.playLog))
    return false;
  if (o.result.playLog == "-") o.result.playLog.clear();
  std::getline(s >> std::ws, o.result.ending);
  return true;
}

// The --log-out file: one line per run, in the order of the runs: level, the seed the board was
// dealt from (what a replay is given), score, stars (0 for a loss) and the play log.
bool WriteLogs(const std::string& path, const std::vector<Outcome>& outcomes) {
  std::ofstream out(path, std::ios::trunc);
  for (const Outcome& o : outcomes) {
    if (o.result.playLog.empty()) continue;   // a level that could not be played
    out << o.task.level << ' ' << o.result.boardSeed << ' ' << o.result.score << ' ' << (o.result.won ? o.result.stars : 0)
        << ' ' << o.result.playLog << '\n';
  }
  out.close();
  return static_cast<bool>(out);
}

// Plays the tasks in `jobs` worker processes (each with its own engine) and collects the outcomes.
std::vector<Outcome> PlayInWorkers(const std::vector<Task>& tasks, const BotCommandLine& cl) {
  std::vector<std::string> files;
  std::vector<pid_t> pids;
  // No more workers than tasks: 8 jobs with 3 tasks start 3 processes.
  const int jobs = std::min<int>(cl.jobs, static_cast<int>(tasks.size()));
  // One warm-up run before the workers start: the generated sprites and the scenes' first-time set-up
  // are then shared by every worker instead of being made once per worker.
  BotRunner runner(RunnerOptions(cl));
  runner.Play(tasks.front().tournament, tasks.front().level, 0);
  // Empties the stdio buffers before forking, so no worker inherits pending output that it might
  // print a second time.
  std::fflush(nullptr);
  for (int j = 0; j < jobs; ++j) {
    // mkstemp overwrites the X's with a unique name, so the template is made afresh for every
    // worker. The worker reopens the file by name.
    char path[] = "/tmp/kelvra-bot-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) {
      std::perror("kelvra-bot: cannot create a result file");
      std::exit(1);
    }
    close(fd);
    files.emplace_back(path);
    const pid_t pid = fork();
    if (pid < 0) {
      std::perror("kelvra-bot: cannot start a worker");
      std::exit(1);
    }
    if (pid == 0) {
      std::ofstream out(files.back());
      // Tasks are dealt out in turn: with 10 tasks and 3 jobs, worker 0 plays 0, 3, 6 and 9. The
      // flush after each run lets the parent count finished runs while the worker is still
      // playing.
      for (std::size_t i = static_cast<std::size_t>(j); i < tasks.size(); i += static_cast<std::size_t>(jobs))
        out << Encode(PlayOne(runner, tasks[i], cl.verbose)) << std::flush;
      out.close();
      // The stream is closed first so that a failed write shows in the exit status. _Exit skips
      // the destructors and exit handlers of the state copied from the parent.
      std::_Exit(out ? 0 : 1);
    }
    pids.push_back(pid);
  }
  bool failed = false;
  const bool showProgress = isatty(STDERR_FILENO) && !cl.verbose;
  std::size_t running = pids.size();
  while (running > 0) {
    // WNOHANG makes each pass a poll. A finished worker's entry becomes 0 so it is not waited for
    // twice; a failure is only noted here, and the other workers still run to their end.
    for (pid_t& pid : pids) {
      if (pid <= 0) continue;
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) != pid) continue;
      if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) failed = true;
      pid = 0;
      --running;
    }
    if (running == 0) break;
    if (showProgress) {
      // Each worker appends one line per finished run.
      std::size_t done = 0;
      for (const std::string& f : files) {
        std::ifstream in(f);
        done += static_cast<std::size_t>(std::count(std::istreambuf_iterator<char>(in), {}, '\n'));
      }
      std::fprintf(stderr, "\r  %zu of %zu runs played", done, tasks.size());
    }
    usleep(200 * 1000);
  }
  if (showProgress) std::fprintf(stderr, "\r%40s\r", "");
  std::vector<Outcome> out;
  // Outcomes come back grouped by worker, not in task order. The files are removed even when a
  // worker failed, before the check below exits.
  for (const std::string& f : files) {
    std::ifstream in(f);
    std::string line;
    while (std::getline(in, line)) {
      Outcome o;
      // A line that does not parse is dropped, and the count check below then reports the
      // shortfall.
      if (Decode(line, o)) out.push_back(o);
    }
    std::remove(f.c_str());
  }
  if (failed || out.size() != tasks.size()) {
    std::fprintf(stderr, "kelvra-bot: a worker ended early (%zu of %zu runs reported)\n", out.size(), tasks.size());
    std::exit(1);
  }
  return out;
}

// A run with any ending other than the three known ones is stuck, yet still counts in runs and
// movesUsed. Only the first problem's text is kept, with its seed so the run can be repeated.
void Tally(std::map<int, BotLevelStats>& stats, const Outcome& o) {
  BotLevelStats& s = stats[o.task.level];
  s.level = o.task.level;
  ++s.runs;
  s.movesUsed += o.result.movesUsed;
  if (o.result.won) {
    ++s.wins;
    s.starsOfWins += o.result.stars;
    s.winsWithStars[std::clamp(o.result.stars, 0, 3)] += 1;
  }
  const std::string& e = o.result.ending;
  if (e != "win" && e != "lose" && e != "bomb") {
    if (s.stuck++ == 0) s.firstProblem = e + " (seed " + std::to_string(o.task.seed) + ")";
  }
}

}  // namespace

int main(int argc, char** argv) {
  BotCommandLine cl;
  if (auto err = ParseBotCommandLine(std::vector<std::string>(argv + 1, argv + argc), cl)) {
    std::fprintf(stderr, "kelvra-bot: %s\n%s", err->c_str(), kBotUsage);
    return 2;
  }
  if (cl.help) {
    std::fputs(kBotUsage, stdout);
    return 0;
  }
  kelvra::Log::SetEcho(cl.verbose);

  const std::size_t runs = (cl.campaign.size() + cl.tournament.size()) * static_cast<std::size_t>(cl.seeds);
  if (!cl.boardSeeds.empty() && cl.boardSeeds.size() != runs) {
    std::fprintf(stderr, "kelvra-bot: %zu --board-seed values for %zu runs\n", cl.boardSeeds.size(), runs);
    return 2;
  }
  const auto started = std::chrono::steady_clock::now();
  int totalRuns = 0, totalWins = 0, totalLevels = 0, unfinished = 0;
  std::vector<Outcome> all;   // every run, in the order of the command line
  int index = 0;
  // One runner for every level played in this process (its first scene's set-up is done once).
  std::optional<BotRunner> runner;
  if (cl.jobs <= 1) runner.emplace(RunnerOptions(cl));
  for (int set = 0; set < 2; ++set) {
    const bool tournament = set == 1;
    const std::vector<int>& levels = tournament ? cl.tournament : cl.campaign;
    if (levels.empty()) continue;
    if (!cl.campaign.empty() && !cl.tournament.empty()) std::printf("%s levels\n", tournament ? "tournament" : "campaign");
    std::vector<Task> tasks;
    for (int level : levels)
      for (int k = 0; k < cl.seeds; ++k) {
        Task t{index, tournament, level, cl.firstSeed + static_cast<std::uint64_t>(k), std::nullopt};
        if (!cl.boardSeeds.empty()) t.boardSeed = cl.boardSeeds[static_cast<std::size_t>(index)];
        tasks.push_back(t);
        ++index;
      }

    std::map<int, BotLevelStats> stats;
    std::vector<Outcome> outcomes;
    if (runner) {
      std::size_t i = 0;
      for (int level : levels) {
        for (int k = 0; k < cl.seeds; ++k) {
          outcomes.push_back(PlayOne(*runner, tasks[i++], cl.verbose));
          Tally(stats, outcomes.back());
        }
        std::printf("%s\n", stats[level].Line().c_str());
        std::fflush(stdout);
      }
    } else {
      outcomes = PlayInWorkers(tasks, cl);
      for (const Outcome& o : outcomes) Tally(stats, o);
      for (int level : levels) std::printf("%s\n", stats[level].Line().c_str());
    }
    all.insert(all.end(), outcomes.begin(), outcomes.end());
    for (auto& [level, s] : stats) {
      totalRuns += s.runs;
      totalWins += s.wins;
      unfinished += s.stuck;
      ++totalLevels;
    }
  }
  const double wallSec = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::sort(all.begin(), all.end(), [](const Outcome& a, const Outcome& b) { return a.task.index < b.task.index; });
  if (!cl.logOut.empty() && !WriteLogs(cl.logOut, all)) {
    std::fprintf(stderr, "kelvra-bot: cannot write the play logs to %s\n", cl.logOut.c_str());
    return 1;
  }
  std::printf("summary: %d levels, wins %d/%d (%.1f %%), %.1f levels/s (%d jobs); stars are the mean over won runs, "
              "moves the mean over all runs\n",
              totalLevels, totalWins, totalRuns, totalRuns ? 100.0 * totalWins / totalRuns : 0.0,
              wallSec > 0 ? totalRuns / wallSec : 0.0, std::max(cl.jobs, 1));
  // Losses are results; a run that could not be played to its end (a missing or refused level
  // file, a board that stopped taking moves) is a failure of the run and sets the exit status.
  if (unfinished > 0) {
    std::printf("%d runs could not finish (see the level lines)\n", unfinished);
    return 1;
  }
  return 0;
}
