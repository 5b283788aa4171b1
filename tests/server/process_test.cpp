// The real program: started as the game's set-up starts it, on a free port.
#include <gmock/gmock.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <thread>

#include "tests/server/ServerFixture.h"

namespace kelvra::server::testing {
namespace {

TEST(ServerProcess, ServePicksAFreePortPrintsItAndAnswersWithADateHeader) {
  TempDir dir;
  ServerChild server({"--db", dir.Path("nested/folder/k.db"), "--hash", "min"});
  ASSERT_TRUE(std::regex_search(server.FirstLine(),
                                std::regex("^kelvra-server listening on http://127\\.0\\.0\\.1:(\\d+) ")))
      << server.FirstLine();
  int port = server.Port();
  {
    GameClient c(port);
    auto r = c.Get("/Game/KelvraMatch/GameConfigData.json");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_TRUE(
        std::regex_match(r->get_header_value("Date"),
                         std::regex("[A-Z][a-z]{2}, \\d{2} [A-Z][a-z]{2} \\d{4} \\d{2}:\\d{2}:\\d{2} GMT")));
    EXPECT_EQ(c.Register("ann"), "true|Registration successful! You can sign in now.");
    auto refused =
        c.Raw("Transaction.php", "field=ann,1,x&action=UseCoin", "application/x-www-form-urlencoded");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 200);
    EXPECT_TRUE(refused->has_header("Date"));
  }  // the client's connection closes here, so the server stops at once
  const std::optional<int> status = server.Stop(SIGTERM);
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
  EXPECT_TRUE(std::filesystem::exists(dir.Path("nested/folder/k.db")));
}

// A process's /proc stat line; empty when the process has gone (a process may end between the
// listing of /proc and the read, and reading it then fails).
std::string ProcStat(const std::filesystem::path& file) {
  std::string text;
  const int fd = open(file.c_str(), O_RDONLY);
  if (fd < 0) return text;
  char buf[512];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
  close(fd);
  return n < 0 ? std::string() : text;
}

// The processes whose parent is this one, with their state letters.
std::map<pid_t, char> ChildrenOf(pid_t parent) {
  std::map<pid_t, char> children;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string text = ProcStat(entry.path() / "stat");
    size_t close = text.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    int ppid = 0;
    if (std::sscanf(text.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == parent)
      children[std::stoi(name)] = state;
  }
  return children;
}

// A process that no longer runs: gone, or a zombie left to a parent that does not reap.
bool Ended(pid_t pid) {
  const std::string text = ProcStat("/proc/" + std::to_string(pid) + "/stat");
  size_t close = text.rfind(')');
  return close == std::string::npos || text.compare(close + 2, 1, "Z") == 0;
}

// The server's password hashing processes (one per hash thread) end with it, whether it is
// stopped or killed, and keep no copy of its listening socket.
TEST(ServerProcess, ItsHashingProcessesEndWithIt) {
  for (int signal : {SIGTERM, SIGKILL}) {
    SCOPED_TRACE(strsignal(signal));
    TempDir dir;
    ServerChild server({"--db", dir.Path("k.db"), "--hash", "min", "--hash-threads", "3"});
    ASSERT_NE(server.Port(), 0) << server.FirstLine();
    const pid_t pid = server.Pid();
    {
      GameClient c(server.Port());
      EXPECT_EQ(c.Register("ann"), "true|Registration successful! You can sign in now.");
      EXPECT_THAT(c.Login("ann"), ::testing::StartsWith("true|"));
    }
    std::map<pid_t, char> workers = ChildrenOf(pid);
    EXPECT_EQ(workers.size(), 3u);
    for (const auto& [child, state] : workers) {
      std::error_code ignored;
      size_t files = 0;
      for (auto it = std::filesystem::directory_iterator("/proc/" + std::to_string(child) + "/fd", ignored);
           it != std::filesystem::directory_iterator(); ++it)
        ++files;
      EXPECT_LE(files, 4u) << "stdin, stdout, stderr and its socket";
    }
    const std::optional<int> status = server.Stop(signal);
    ASSERT_TRUE(status);
    if (signal == SIGTERM) EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
    for (const auto& [child, state] : workers) {
      for (int i = 0; i < 400 && !Ended(child); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
      EXPECT_TRUE(Ended(child)) << child;
    }
  }
}

TEST(ServerProcess, HelpPrintsTheUsageOfTheProgramAndOfEachCommandAndSucceeds) {
  struct Case {
    const char* args;
    const char* shows;
    const char* hides;
  } cases[] = {
      {"--help", "tournament add", nullptr},
      {"help", "seed-demo", nullptr},
      {"serve --help", "--tls-cert", "tournament"},
      {"serve --listen 127.0.0.1:1 --help", "--console", "user ban"},
      {"tournament add --help", "TIME is", "seed-demo"},
      {"user ban -h", "--unban", "coins"},
  };
  for (const auto& c : cases) {
    int code = -1;
    const std::string text = ShellOutput(std::string(KELVRA_SERVER_BINARY) + " " + c.args + " 2>/dev/null", &code);
    EXPECT_EQ(code, 0) << c.args;
    EXPECT_THAT(text, ::testing::StartsWith("usage: kelvra-server")) << c.args;
    EXPECT_THAT(text, ::testing::HasSubstr(c.shows)) << c.args;
    if (c.hides) EXPECT_THAT(text, ::testing::Not(::testing::HasSubstr(c.hides))) << c.args;
  }
}

// Known seeds let whoever knows them pick the boards: the server refuses them where players reach it.
TEST(ServerProcess, KnownSeedsAreRefusedOffTheLoopbackAddress) {
  TempDir dir;
  std::string cmd = std::string(KELVRA_SERVER_BINARY) + " serve --listen 0.0.0.0:0 --test-seeds 1 --hash min --db " +
                    dir.Path("k.db") + " 2>&1";
  int code = 0;
  const std::string text = ShellOutput(cmd, &code);
  EXPECT_NE(code, 0);
  EXPECT_THAT(text, ::testing::HasSubstr("--test-seeds is only for a server on a loopback address"));
}

TEST(ServerProcess, AdminCommandsShapeTheData) {
  if (auto why = TestStore::Unavailable(); !why.empty()) GTEST_SKIP() << why;
  TempDir dir;
  TestStore store(dir, "admin.db");
  std::string db = store.Target();
  auto run = [&](const std::string& args, const std::string& input = "") {
    std::string cmd = "printf '" + input + "' | " + std::string(KELVRA_SERVER_BINARY) + " " + args +
                      " --db '" + db + "' 2>&1";
    std::string text;
    FILE* p = popen(cmd.c_str(), "r");
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
    int rc = pclose(p);
    return std::make_pair(WEXITSTATUS(rc), text);
  };
  EXPECT_EQ(run("seed-demo").first, 0);
  EXPECT_EQ(run("tournament add --id cup-9 --name Nine --start now-1h --end now+1d --start-level 1 "
                "--end-level 9 --cost 20 --min-level 0")
                .first,
            0);
  EXPECT_EQ(
      run("tournament add --id 'bad|id' --name X --start now --end now+1d --start-level 1 --end-level 2 "
          "--cost 0 --min-level 0")
          .first,
      2);
  // A short tournament for testing: from now, for 20 minutes.
  EXPECT_EQ(
      run("tournament add --id dash-1 --name Dash --duration 20m --start-level 1 --end-level 3 --cost 5 "
          "--min-level 0")
          .first,
      0);
  EXPECT_EQ(run("tournament add --id dash-2 --name Dash --duration 20m --end now+1d --start-level 1 "
                "--end-level 3 --cost 5 --min-level 0")
                .first,
            2);
  EXPECT_EQ(run("tournament add --id dash-3 --name Dash --duration 0m --start-level 1 --end-level 3 --cost 5 "
                "--min-level 0")
                .first,
            2);
  auto list = run("tournament list");
  EXPECT_THAT(list.second, ::testing::HasSubstr("cup-9  \"Nine\""));
  EXPECT_THAT(list.second, ::testing::HasSubstr("weekly-1"));
  // Minutes between the two times of a listed tournament ("id  \"name\"  start - end ...").
  auto minutes = [&](const std::string& id) {
    const std::size_t at = list.second.find(id + "  \"");
    if (at == std::string::npos) return -1L;
    const std::size_t quote = list.second.find('"', list.second.find('"', at) + 1);
    std::tm a{}, b{};
    const char* from = list.second.c_str() + quote + 3;
    if (!strptime(from, "%d/%m/%Y %H:%M:%S", &a) || !strptime(from + 22, "%d/%m/%Y %H:%M:%S", &b)) return -2L;
    a.tm_isdst = b.tm_isdst = -1;
    return static_cast<long>(std::difftime(std::mktime(&b), std::mktime(&a)) / 60);
  };
  EXPECT_EQ(minutes("dash-1"), 20);
  // The demo data: a running short one, a long one, one to come and one over.
  EXPECT_GT(minutes("quick-1"), 0);
  EXPECT_LT(minutes("quick-1"), 24 * 60);
  for (const char* id : {"weekly-1", "masters-1", "spring-0"}) EXPECT_GE(minutes(id), 24 * 60) << id;
  EXPECT_EQ(run("user add --username carol --email carol@example.com", "pass-word\\n").first, 0);
  auto grant = run("coins grant --username carol --amount 75");
  EXPECT_EQ(grant.first, 0);
  EXPECT_THAT(grant.second, ::testing::HasSubstr("carol now has 75 coins"));
  // Each refusal says why.
  EXPECT_EQ(run("user add --username dave --email dave@example.com", "pass-word\\n").first, 0);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(run("coins grant --username dave --amount 1000000000").first, 0);
  for (const auto& [args, why] : std::vector<std::pair<std::string, std::string>>{
           {"--username carol --amount -100", "carol has 75 coins: taking 100 would go below zero"},
           {"--username dave --amount 1000000000",
            "dave has 2000000000 coins: 1000000000 more would pass the most a balance holds (2147483647)"},
           {"--username nobody --amount 5", "no player nobody"}}) {
    auto refused = run("coins grant " + args);
    EXPECT_EQ(refused.first, 1) << args;
    EXPECT_THAT(refused.second, ::testing::HasSubstr(why)) << args;
  }
  EXPECT_EQ(run("user ban --username carol").first, 0);
  auto users = run("user list");
  EXPECT_THAT(users.second, ::testing::HasSubstr("carol  carol@example.com"));
  EXPECT_THAT(users.second, ::testing::HasSubstr("coins 75  campaign level 0  (banned)"));
  EXPECT_THAT(users.second, ::testing::HasSubstr("BotNora"));
  EXPECT_EQ(run("user ban --username nobody").first, 1);
  EXPECT_EQ(run("user signout --username carol").first, 0);
  EXPECT_EQ(run("user signout --username nobody").first, 1);
  EXPECT_EQ(run("bogus").first, 2);
}

}  // namespace
}  // namespace kelvra::server::testing
