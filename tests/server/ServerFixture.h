#pragma once
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/types.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "board/LevelReplay.h"
#include "server/Server.h"
#include "server/core/Log.h"
#include "server/core/Text.h"
#include "server/core/TimeText.h"
#include "server/store/Store.h"

namespace kelvra::server::testing {

// A temporary folder removed at the end of the test.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

 private:
  std::filesystem::path dir_;
};

// A shell command's standard output; its exit code into `exitCode` when given.
std::string ShellOutput(const std::string& cmd, int* exitCode = nullptr);

// kelvra-server as a child process on a free loopback port: `args` follow "serve --listen
// 127.0.0.1:0"; `env`, when given, is its whole environment. Stopped with SIGTERM at the end
// unless Stop was called.
class ServerChild {
 public:
  explicit ServerChild(const std::vector<std::string>& args, char* const* env = nullptr);
  ~ServerChild();
  ServerChild(const ServerChild&) = delete;
  ServerChild& operator=(const ServerChild&) = delete;

  pid_t Pid() const { return pid_; }
  int Port() const { return port_; }  // 0: it printed no port
  const std::string& FirstLine() const { return firstLine_; }
  // Sends `signal` and waits up to `seconds` for the end: the status waitpid gives, or nothing
  // when it was still running (it is killed then).
  std::optional<int> Stop(int signal, double seconds = 30);

 private:
  pid_t pid_ = -1;
  int port_ = 0;
  std::string firstLine_;
};

// The store key the test servers are configured with.
inline constexpr const char* kStoreKey = "test-store-key-7f3a";

// The lowercase hex SHA-256 of a shipped level file (assets/Levels/N.txt or Tournament/N.txt).
std::string ShippedLevelDigest(bool tournament, int level);

// The stand-in for the board's replay that most tests run the server with: a log
// "K1;test;seed=S;won=W;score=N;stars=N;ms=N" plays to the verdict it names, but only on the
// board dealt from seed S (any other seed deals another board: the log is refused). "K1;slow"
// is refused as over its time; anything else cannot be read.
KelvraMatch::ReplayVerdict TestReplay(std::string_view levelText, bool tournament, std::uint64_t seed,
                                      std::string_view playLog, const KelvraMatch::ReplayLimits& limits);
std::string TestLog(std::uint64_t seed, int64_t score, int stars, int64_t gameMs, bool won = true);

// An attempt as the server answered it.
struct LevelStart {
  std::string reply;
  std::string id;
  std::uint64_t seed = 0;
  bool ok = false;
};

// A client like the game's: form posts, a cookie jar of one session cookie.
class GameClient {
 public:
  explicit GameClient(int port);
  std::string Post(const std::string& script, const std::vector<std::pair<std::string, std::string>>& fields,
                   const std::string& idempotencyKey = "");
  std::string PostMultipart(const std::string& script,
                            const std::vector<std::pair<std::string, std::string>>& fields);
  httplib::Result Raw(const std::string& script, const std::string& body, const std::string& contentType);
  httplib::Result Get(const std::string& path);

  std::string Register(const std::string& name, const std::string& password = "secret1",
                       const std::string& email = "");
  std::string Login(const std::string& name, const std::string& password = "secret1");
  std::string Query(const std::string& sql) { return Post("BasicQuery.php", {{"sqlCommand", sql}}); }
  std::string UseCoin(const std::string& field, const std::string& key = "") {
    return Post("Transaction.php", {{"field", field}, {"action", "UseCoin"}}, key);
  }
  std::string Tournament(const std::string& action, const std::string& data) {
    return Post("Tournament.php", {{"action", action}, {"data", data}});
  }
  std::string Admin(const std::string& action, const std::string& data) {
    return Post("Admin.php", {{"action", action}, {"data", data}});
  }
  std::string Campaign(const std::string& action, const std::string& data) {
    return Post("Campaign.php", {{"data", data}, {"action", action}});
  }
  // Levels started and results with their play log, as the game sends them.
  LevelStart StartCampaign(const std::string& user, int level);
  LevelStart StartTournament(const std::string& user, const std::string& tour, int level);
  std::string SaveCampaign(const std::string& user, int level, int stars, const std::string& attempt,
                           int64_t score, const std::string& playLog, const std::string& key = "");
  std::string SaveTournamentLevel(const std::string& user, const std::string& tour, const std::string& attempt,
                                  int64_t score, const std::string& playLog, const std::string& key = "");

  // A store credit with a receipt signed by the test store key for this player and product.
  std::string BuyCoins(const std::string& user, const std::string& product, const std::string& purchaseId,
                       const std::string& key = "");

  std::string cookie;        // "kelvra_session=..." once signed in
  std::string storeReceipt;  // sent as "X-Store-Receipt" when set
  std::string setCookie;     // the last Set-Cookie header seen

 private:
  void Keep(const httplib::Result& r);
  std::unique_ptr<httplib::Client> http_;
};

// The database a test runs on. With KELVRA_TEST_STORE=postgresql, a fresh database in the
// cluster that KELVRA_TEST_POSTGRES names (libpq URL parameters such as
// "host=/tmp/pg&port=5432&user=postgres"; scripts/test.sh starts one); else a SQLite file.
class TestStore {
 public:
  explicit TestStore(const TempDir& dir, const std::string& fileName = "db/kelvra.db");
  ~TestStore();
  static bool OnPostgres();
  // Why the store cannot be made (no cluster named), or empty.
  static std::string Unavailable();
  const std::string& Target() const { return target_; }
  // The URL of another database of the same cluster (for the cluster's own "postgres").
  static std::string PostgresUrl(const std::string& database);

 private:
  std::string target_;
  std::string pgName_;
};

// Starts a server in-process on an ephemeral port over a database of its own, on a manual
// clock (24 Dec 2026 12:00:00 UTC).
class ServerTest : public ::testing::Test {
 protected:
  static constexpr int64_t kStartMs = 1798113600000;

  void SetUp() override;
  void TearDown() override;
  void Restart();
  // A connection of the test's own to the server's database.
  std::unique_ptr<Db> OpenStore() { return OpenDb(MakeOptions().dbPath, false); }
  ServerOptions MakeOptions();
  GameClient Client() { return GameClient(server_->Port()); }
  // A registered, signed-in player with the given coins.
  GameClient Player(const std::string& name, int64_t coins = 0);
  void GrantCoins(const std::string& name, int64_t coins);
  void AddTournament(const std::string& id, int64_t startOffsetSec, int64_t endOffsetSec, int endLevel = 3,
                     int cost = 0, int minLevel = 0, bool available = true);
  // A level won through the protocol against the test replay: the level is started, gameSec
  // pass on the server's clock, and the win is sent with its log. The reply of the start when
  // it is refused, else the reply of the result.
  std::string WinCampaign(GameClient& c, const std::string& user, int level, int stars, int64_t gameSec = 30,
                          int64_t score = 1000);
  // The same for the player's next level of the tournament.
  std::string WinTournament(GameClient& c, const std::string& user, const std::string& tour, int64_t gameSec = 30,
                            int64_t score = 1000);
  // Everything the database holds, as text, for "nothing changed" checks.
  std::string Snapshot();
  int64_t NowSec() const { return clock_->NowSec(); }

  TempDir dir_;
  std::unique_ptr<TestStore> store_;
  std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>(kStartMs);
  std::unique_ptr<KelvraServer> server_;
  int authLimit_ = 1000;
  int writeLimit_ = 0;
  std::string hashSetting_ = "min";
  int64_t minLevelSeconds_ = 0;
  std::string trustedProxy_;
  std::FILE* log_ = nullptr;
  ReplayFunction replay_ = TestReplay;  // the board's KelvraMatch::ReplayLevel for end-to-end tests
  std::function<void(ServerOptions&)> configure_;  // last changes to the options, if any
};

}  // namespace kelvra::server::testing
