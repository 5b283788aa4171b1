#include "tests/server/ServerFixture.h"

#include <signal.h>
#include <sodium.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>
#include <thread>

#include "engine/store/StoreReceipt.h"
#include "server/store/Database.h"
#include "server/store/Store.h"

namespace kelvra::server::testing {

TempDir::TempDir() {
  std::random_device rd;
  dir_ = std::filesystem::temp_directory_path() /
         ("kelvra-server-test-" + std::to_string(rd()) + std::to_string(rd()));
  std::filesystem::create_directories(dir_);
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

GameClient::GameClient(int port) : http_(std::make_unique<httplib::Client>("127.0.0.1", port)) {
  http_->set_keep_alive(true);
  http_->set_tcp_nodelay(true);
  http_->set_read_timeout(30);
}

void GameClient::Keep(const httplib::Result& r) {
  if (!r) return;
  if (r->has_header("Set-Cookie")) {
    setCookie = r->get_header_value("Set-Cookie");
    cookie = setCookie.substr(0, setCookie.find(';'));
  }
}

static httplib::Headers HeadersFor(const std::string& cookie, const std::string& key,
                                   const std::string& receipt = "") {
  httplib::Headers h;
  if (!cookie.empty()) h.emplace("Cookie", cookie);
  if (!key.empty()) h.emplace("Idempotency-Key", key);
  if (!receipt.empty()) h.emplace("X-Store-Receipt", receipt);
  return h;
}

std::string GameClient::Post(const std::string& script,
                             const std::vector<std::pair<std::string, std::string>>& fields,
                             const std::string& key) {
  httplib::Params params;
  std::string body;
  for (const auto& [k, v] : fields) {
    if (!body.empty()) body += '&';
    body += httplib::detail::encode_query_param(k) + "=" + httplib::detail::encode_query_param(v);
  }
  auto r = http_->Post(("/Game/KelvraMatch/" + script).c_str(), HeadersFor(cookie, key, storeReceipt), body,
                       "application/x-www-form-urlencoded");
  Keep(r);
  if (!r) return "<no response: error " + std::to_string(static_cast<int>(r.error())) + ">";
  if (r->status != 200) return "<status " + std::to_string(r->status) + ">";
  return r->body;
}

std::string GameClient::BuyCoins(const std::string& user, const std::string& product,
                                 const std::string& purchaseId, const std::string& key) {
  storeReceipt = kelvra::StoreReceipt::Sign(kStoreKey, product, purchaseId, user);
  std::string reply =
      Post("Transaction.php", {{"field", user + ",0," + product}, {"action", "GooglePlay"}}, key);
  storeReceipt.clear();
  return reply;
}

std::string GameClient::PostMultipart(const std::string& script,
                                      const std::vector<std::pair<std::string, std::string>>& fields) {
  httplib::MultipartFormDataItems items;
  for (const auto& [k, v] : fields) items.push_back({k, v, "", ""});
  auto r = http_->Post(("/Game/KelvraMatch/" + script).c_str(), HeadersFor(cookie, ""), items);
  Keep(r);
  if (!r) return "<no response>";
  return r->body;
}

httplib::Result GameClient::Raw(const std::string& script, const std::string& body,
                                const std::string& contentType) {
  return http_->Post(("/Game/KelvraMatch/" + script).c_str(), HeadersFor(cookie, ""), body,
                     contentType.c_str());
}

httplib::Result GameClient::Get(const std::string& path) { return http_->Get(path.c_str()); }

std::string GameClient::Register(const std::string& name, const std::string& password,
                                 const std::string& email) {
  std::string mail = email.empty() ? "player@example.com" : email;
  return Post("KelvraAPI.php", {{"field", name + "," + mail + "," + password}, {"action", "register"}});
}

std::string GameClient::Login(const std::string& name, const std::string& password) {
  return Post("KelvraAPI.php", {{"field", name + "," + password}, {"action", "login"}});
}

std::string ShippedLevelDigest(bool tournament, int level) {
  std::ifstream in(std::string(KELVRA_SOURCE_DIR) + (tournament ? "/assets/Tournament/" : "/assets/Levels/") +
                       std::to_string(level) + ".txt",
                   std::ios::binary);
  if (!in) return "no-such-level";
  std::stringstream text;
  text << in.rdbuf();
  const std::string bytes = text.str();
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  char hex[2 * crypto_hash_sha256_BYTES + 1];
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
  return hex;
}

KelvraMatch::ReplayVerdict TestReplay(std::string_view levelText, bool, std::uint64_t seed,
                                      std::string_view playLog, const KelvraMatch::ReplayLimits&) {
  KelvraMatch::ReplayVerdict v;
  if (levelText.empty()) {
    v.reason = "no level";
    return v;
  }
  if (playLog == "K1;slow") {
    v.reason = "The replay took too long";
    return v;
  }
  std::map<std::string, std::string> values;
  auto parts = Split(playLog, ';');
  if (parts.size() < 2 || parts[0] != "K1" || parts[1] != "test") {
    v.reason = "The play log cannot be read";
    return v;
  }
  for (size_t i = 2; i < parts.size(); ++i) {
    auto kv = Split(parts[i], '=');
    if (kv.size() == 2) values[kv[0]] = kv[1];
  }
  if (values["seed"] != std::to_string(seed)) {
    v.reason = "A chain does not match the board";
    return v;
  }
  v.valid = true;
  v.won = values["won"] == "1";
  v.score = std::stoi(values["score"]);
  v.stars = std::stoi(values["stars"]);
  v.gameSeconds = std::stod(values["ms"]) / 1000.0;
  return v;
}

std::string TestLog(std::uint64_t seed, int64_t score, int stars, int64_t gameMs, bool won) {
  return "K1;test;seed=" + std::to_string(seed) + ";won=" + (won ? "1" : "0") + ";score=" +
         std::to_string(score) + ";stars=" + std::to_string(stars) + ";ms=" + std::to_string(gameMs);
}

static LevelStart ReadStart(const std::string& reply) {
  LevelStart s;
  s.reply = reply;
  auto parts = Split(reply, '|');
  if (parts.size() == 3 && parts[0] == "true") {
    s.id = parts[1];
    s.seed = std::stoull(parts[2]);
    s.ok = true;
  }
  return s;
}

LevelStart GameClient::StartCampaign(const std::string& user, int level) {
  return ReadStart(Campaign("StartCampaignLevel",
                            user + "," + std::to_string(level) + "," + ShippedLevelDigest(false, level)));
}

LevelStart GameClient::StartTournament(const std::string& user, const std::string& tour, int level) {
  return ReadStart(Tournament("StartTournamentLevel", user + "," + tour + "," + std::to_string(level) + "," +
                                                          ShippedLevelDigest(true, level)));
}

std::string GameClient::SaveCampaign(const std::string& user, int level, int stars, const std::string& attempt,
                                     int64_t score, const std::string& playLog, const std::string& key) {
  return Post("Campaign.php",
              {{"data", user + "," + std::to_string(level) + "," + std::to_string(stars) + "," + attempt + "," +
                            std::to_string(score)},
               {"action", "SaveCampaignLevel"},
               {"log", playLog}},
              key);
}

std::string GameClient::SaveTournamentLevel(const std::string& user, const std::string& tour,
                                            const std::string& attempt, int64_t score,
                                            const std::string& playLog, const std::string& key) {
  return Post("Tournament.php",
              {{"action", "SaveTournament"},
               {"data", user + "," + tour + "," + attempt + "," + std::to_string(score)},
               {"log", playLog}},
              key);
}

bool TestStore::OnPostgres() {
  const char* store = std::getenv("KELVRA_TEST_STORE");
  return store && std::string(store) == "postgresql";
}

std::string TestStore::Unavailable() {
  if (OnPostgres() && !std::getenv("KELVRA_TEST_POSTGRES"))
    return "KELVRA_TEST_STORE=postgresql needs KELVRA_TEST_POSTGRES (scripts/test.sh starts a cluster)";
  return "";
}

std::string TestStore::PostgresUrl(const std::string& database) {
  const char* params = std::getenv("KELVRA_TEST_POSTGRES");
  return "postgresql:///" + database + "?" + (params ? params : "");
}

TestStore::TestStore(const TempDir& dir, const std::string& fileName) {
  if (!OnPostgres()) {
    target_ = dir.Path(fileName);
    return;
  }
  std::random_device rd;
  pgName_ = "kelvra_test_" + std::to_string(getpid()) + "_" + std::to_string(rd() % 1000000);
  OpenDb(PostgresUrl("postgres"), true)->Exec("CREATE DATABASE " + pgName_);
  target_ = PostgresUrl(pgName_);
}

TestStore::~TestStore() {
  if (pgName_.empty()) return;
  try {
    OpenDb(PostgresUrl("postgres"), true)->Exec("DROP DATABASE IF EXISTS " + pgName_ + " WITH (FORCE)");
  } catch (...) {
  }
}

ServerOptions ServerTest::MakeOptions() {
  ServerOptions o;
  o.port = 0;
  o.dbPath = store_ ? store_->Target() : dir_.Path("db/kelvra.db");
  o.configPath = std::string(KELVRA_SOURCE_DIR) + "/assets/GameConfigData.json";
  o.threads = 96;
  o.http.idleTimeout = std::chrono::seconds(1);
  o.http.trustedProxy = trustedProxy_;
  o.logOut = log_;
  o.clock = clock_;
  o.settings.storeReceiptKey = kStoreKey;
  o.settings.hash = *HashSetting::Parse(hashSetting_);
  o.settings.hashThreads = 4;
  o.settings.signInsPerMinute = authLimit_;
  o.settings.registrationsPerHour = authLimit_;
  o.settings.writesPerSecond = writeLimit_;
  o.settings.minLevelSeconds = minLevelSeconds_;
  o.settings.replay = replay_;
  o.settings.sweepIntervalSec = 0;  // tests sweep when they mean to
  if (configure_) configure_(o);
  return o;
}

void ServerTest::SetUp() {
  if (!store_) {
    if (auto why = TestStore::Unavailable(); !why.empty()) GTEST_SKIP() << why;
    store_ = std::make_unique<TestStore>(dir_);
  }
  server_ = std::make_unique<KelvraServer>(MakeOptions());
  std::string error;
  ASSERT_TRUE(server_->Start(&error)) << error;
}

void ServerTest::TearDown() {
  server_.reset();
  store_.reset();
}

void ServerTest::Restart() {
  server_.reset();
  server_ = std::make_unique<KelvraServer>(MakeOptions());
  std::string error;
  ASSERT_TRUE(server_->Start(&error)) << error;
}

GameClient ServerTest::Player(const std::string& name, int64_t coins) {
  GameClient c = Client();
  EXPECT_EQ(c.Register(name).rfind("true|", 0), 0u);
  EXPECT_EQ(c.Login(name).rfind("true|", 0), 0u);
  if (coins) GrantCoins(name, coins);
  return c;
}

void ServerTest::GrantCoins(const std::string& name, int64_t coins) {
  std::string n = name;
  server_->Service().WriterForTests().Run(
      [n, coins](Db& db) { return store::MoveCoins(db, n, coins, "TestGrant", 0, "") ? "ok" : "no"; },
      "fail");
}

void ServerTest::AddTournament(const std::string& id, int64_t startOffsetSec, int64_t endOffsetSec,
                               int endLevel, int cost, int minLevel, bool available) {
  store::Tournament t{
      id,   "Cup " + id, NowSec() + startOffsetSec, NowSec() + endOffsetSec, available, "", 1, endLevel,
      cost, minLevel};
  std::string r = server_->Service().WriterForTests().Run(
      [t](Db& db) { return store::InsertTournament(db, t) ? std::string("ok") : std::string("dup"); },
      "fail");
  ASSERT_EQ(r, "ok");
}

std::string ServerTest::WinCampaign(GameClient& c, const std::string& user, int level, int stars,
                                    int64_t gameSec, int64_t score) {
  LevelStart start = c.StartCampaign(user, level);
  if (!start.ok) return start.reply;
  clock_->AdvanceSec(gameSec);
  return c.SaveCampaign(user, level, stars, start.id, score, TestLog(start.seed, score, stars, gameSec * 1000));
}

std::string ServerTest::WinTournament(GameClient& c, const std::string& user, const std::string& tour,
                                      int64_t gameSec, int64_t score) {
  auto level = store::EntryLevel(*OpenStore(), tour, user).value_or(1);
  LevelStart start = c.StartTournament(user, tour, static_cast<int>(level));
  if (!start.ok) return start.reply;
  clock_->AdvanceSec(gameSec);
  return c.SaveTournamentLevel(user, tour, start.id, score, TestLog(start.seed, score, 0, gameSec * 1000));
}

std::string ServerTest::Snapshot() {
  auto db = OpenStore();
  std::string out;
  for (const char* table :
       {"users", "playerData", "ledger", "tournaments", "tournament_entries", "tournament_lives", "level_attempts",
        "verified_runs"}) {
    auto q = db->Prepare(std::string("SELECT * FROM ") + table + " ORDER BY 1");
    out += std::string("[") + table + "]\n";
    while (q.Step()) {
      for (int i = 0; i < q.Columns(); ++i) out += q.Text(i) + "\x1f";
      out += "\n";
    }
  }
  return out;
}

std::string ShellOutput(const std::string& cmd, int* exitCode) {
  FILE* p = popen(cmd.c_str(), "r");
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
  int rc = pclose(p);
  if (exitCode) *exitCode = WEXITSTATUS(rc);
  return text;
}

ServerChild::ServerChild(const std::vector<std::string>& args, char* const* env) {
  std::vector<std::string> all = {KELVRA_SERVER_BINARY, "serve", "--listen", "127.0.0.1:0"};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  int out[2];
  if (pipe(out) != 0) return;
  pid_ = fork();
  if (pid_ == 0) {
    dup2(out[1], 1);
    close(out[0]);
    if (env)
      execve(argv[0], argv.data(), env);
    else
      execv(argv[0], argv.data());
    _exit(127);
  }
  close(out[1]);
  char ch;
  while (read(out[0], &ch, 1) == 1 && ch != '\n') firstLine_ += ch;
  close(out[0]);
  std::smatch m;
  if (std::regex_search(firstLine_, m, std::regex("listening on http://127\\.0\\.0\\.1:(\\d+) ")))
    port_ = std::stoi(m[1]);
}

ServerChild::~ServerChild() {
  if (pid_ > 0) Stop(SIGTERM);
}

std::optional<int> ServerChild::Stop(int signal, double seconds) {
  if (pid_ <= 0) return std::nullopt;
  kill(pid_, signal);
  int status = 0;
  std::optional<int> ended;
  for (int i = 0; i < seconds * 20; ++i) {
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      ended = status;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (!ended) {
    kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
  }
  pid_ = -1;
  return ended;
}

}  // namespace kelvra::server::testing
