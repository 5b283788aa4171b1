// Several server processes on one database serve one game: sessions and idempotency keys hold
// across them, so retried spends that land on another process are charged once; and replies
// lost in the network between client and server cost no coin twice.
#include <gmock/gmock.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <regex>
#include <thread>

#include "server/store/Migrations.h"
#include "tests/server/ReplyDropProxy.h"
#include "tests/server/ServerFixture.h"

namespace kelvra::server::testing {
namespace {

// A kelvra-server process on the shared database, with its limits off.
std::unique_ptr<ServerChild> StartServer(const std::string& db) {
  return std::make_unique<ServerChild>(std::vector<std::string>{"--db", db, "--hash", "min", "--quiet", "--auth-limit",
                                                                "0", "--register-limit", "0", "--write-limit", "0"});
}

class MultiProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto why = TestStore::Unavailable(); !why.empty()) GTEST_SKIP() << why;
    store_ = std::make_unique<TestStore>(dir_);
    PrepareDatabase(store_->Target());
  }
  // Registers and signs in players pl0, pl1, ... (each registers on one process and signs in
  // on the next) with the given coins, and returns their session cookies.
  std::vector<std::string> Players(const std::vector<std::unique_ptr<ServerChild>>& servers, int count,
                                   int64_t coins) {
    std::vector<std::string> cookies(count);
    std::vector<std::thread> threads;
    for (int c = 0; c < count; ++c)
      threads.emplace_back([&, c] {
        std::string name = "pl" + std::to_string(c);
        GameClient reg(servers[c % servers.size()]->Port()), login(servers[(c + 1) % servers.size()]->Port());
        ASSERT_THAT(reg.Register(name), ::testing::StartsWith("true|"));
        ASSERT_THAT(login.Login(name), ::testing::StartsWith("true|"));
        cookies[c] = login.cookie;
      });
    for (auto& t : threads) t.join();
    auto db = OpenDb(store_->Target(), true);
    db->Begin();
    for (int c = 0; c < count; ++c)
      store::MoveCoins(*db, "pl" + std::to_string(c), coins, "TestGrant", 1, "");
    db->Exec("COMMIT");
    return cookies;
  }
  // Each player's balance and ledger after `spends` spends of one coin, each with its own key:
  // charged once per key, one ledger line per key, the ledger adding up to the balance.
  void ExpectChargedOncePerKey(int players, int spends, int64_t start) {
    auto db = OpenDb(store_->Target(), false);
    for (int c = 0; c < players; ++c) {
      std::string name = "pl" + std::to_string(c);
      EXPECT_EQ(store::CoinBalance(*db, name), start - spends) << name;
      EXPECT_EQ(store::LedgerSum(*db, name), start - spends) << name;
      auto q = db->Prepare(
          "SELECT COUNT(*), COUNT(DISTINCT idempotency_key) FROM ledger WHERE username = ?1 AND change < 0");
      q.Bind(1, name);
      ASSERT_TRUE(q.Step());
      EXPECT_EQ(q.Int(0), spends) << name;
      EXPECT_EQ(q.Int(1), spends) << name;
    }
    auto all = db->Prepare("SELECT (SELECT SUM(coin) FROM playerData), (SELECT SUM(change) FROM ledger)");
    ASSERT_TRUE(all.Step());
    EXPECT_EQ(all.Int(0), all.Int(1));
  }
  TempDir dir_;
  std::unique_ptr<TestStore> store_;
};

// The game's retry through a real network that loses replies: 64 players spend through a proxy
// that passes each request to the next server process and throws one reply in five away after
// the server answered. The client sends again with the same Idempotency-Key until it hears a
// reply. Three processes on PostgreSQL, one on SQLite. KELVRA_REPLY_DROP_SPENDS sets the spends
// per player (bench/wrk/reply_drop.sh runs 1,000).
TEST_F(MultiProcess, SpendsThroughAProxyThatDropsRepliesAreChargedOncePerKey) {
  std::vector<std::unique_ptr<ServerChild>> servers;
  std::vector<int> ports;
  for (int i = 0; i < (TestStore::OnPostgres() ? 3 : 1); ++i) {
    servers.push_back(StartServer(store_->Target()));
    ASSERT_GT(servers.back()->Port(), 0);
    ports.push_back(servers.back()->Port());
  }
  const char* spends = std::getenv("KELVRA_REPLY_DROP_SPENDS");
  const int kClients = 64, kSpends = spends ? std::atoi(spends) : 100;
  const int64_t kStart = 100000;
  std::vector<std::string> cookies = Players(servers, kClients, kStart);
  ReplyDropProxy proxy(ports, 20, 20261224);
  ASSERT_GT(proxy.Port(), 0);

  std::atomic<int64_t> resent{0};
  std::vector<std::thread> threads;
  for (int c = 0; c < kClients; ++c)
    threads.emplace_back([&, c] {
      std::string name = "pl" + std::to_string(c);
      GameClient client(proxy.Port());
      client.cookie = cookies[c];
      for (int k = 0; k < kSpends; ++k) {
        std::string key = name + "-spend-" + std::to_string(k), reply;
        for (int attempt = 0; attempt < 40; ++attempt) {
          reply = client.UseCoin(name + ",1,BuyLife", key);
          if (reply.rfind("<no response", 0) != 0) break;
          ++resent;
        }
        // The balance in the reply shows a spend charged twice, or one not charged.
        ASSERT_EQ(reply, "true|Transaction successful|" + std::to_string(kStart - k - 1)) << key;
      }
    });
  for (auto& t : threads) t.join();
  std::printf("%d players x %d spends over %zu processes: %lld replies passed, %lld dropped and resent\n",
              kClients, kSpends, servers.size(), static_cast<long long>(proxy.Forwarded()),
              static_cast<long long>(proxy.Dropped()));
  EXPECT_EQ(resent.load(), proxy.Dropped());
  EXPECT_GT(proxy.Dropped(), int64_t(kClients) * kSpends / 10);
  ExpectChargedOncePerKey(kClients, kSpends, kStart);
}

TEST_F(MultiProcess, RetriedSpendsSpreadOverThreeProcessesAreChargedOnceEach) {
  std::vector<std::unique_ptr<ServerChild>> servers;
  for (int i = 0; i < 3; ++i) {
    servers.push_back(StartServer(store_->Target()));
    ASSERT_GT(servers.back()->Port(), 0);
  }
  // KELVRA_MULTIPROCESS_SPENDS runs longer (1000 spends per player for the figures).
  const char* spends = std::getenv("KELVRA_MULTIPROCESS_SPENDS");
  const int kClients = 64, kSpends = spends ? std::atoi(spends) : 60, kStart = 100000;
  // Every player registers on one process and signs in on another; the session serves on all.
  std::vector<std::string> cookies = Players(servers, kClients, kStart);
  std::atomic<int> lost{0};
  std::vector<std::thread> threads;
  for (int c = 0; c < kClients; ++c)
    threads.emplace_back([&, c] {
      std::mt19937 random(static_cast<unsigned>(c));
      std::string name = "pl" + std::to_string(c);
      std::vector<GameClient> clients;
      for (auto& s : servers) {
        clients.emplace_back(s->Port());
        clients.back().cookie = cookies[c];
      }
      for (int k = 0; k < kSpends; ++k) {
        std::string key = name + "-spend-" + std::to_string(k);
        // One reply in five is lost on its way back; the client sends again with the same
        // key to whichever process comes next, until a reply arrives. Now and then the
        // retry goes out while the first attempt is still running elsewhere.
        std::string first;
        while (true) {
          std::string reply;
          if (random() % 10 == 0) {
            std::string other;
            std::thread twin([&] { other = clients[(k + 1) % 3].UseCoin(name + ",1,BuyLife", key); });
            reply = clients[k % 3].UseCoin(name + ",1,BuyLife", key);
            twin.join();
            EXPECT_EQ(other, reply) << key;
          } else {
            reply = clients[random() % 3].UseCoin(name + ",1,BuyLife", key);
          }
          ASSERT_THAT(reply, ::testing::StartsWith("true|Transaction successful|")) << key;
          if (first.empty()) first = reply;
          EXPECT_EQ(reply, first) << "a retry of " << key << " got another reply";
          if (random() % 5 != 0) break;
          ++lost;
        }
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_GT(lost.load(), kClients * kSpends / 10);
  ExpectChargedOncePerKey(kClients, kSpends, kStart);
}

// A tournament start: every player spends on all three processes at once, so each process's
// batches hold rows of accounts that the others' batches want. No transaction may wait for
// another in a cycle (PostgreSQL counts every deadlock it breaks), and each key is charged
// once, also when it is sent to two processes at the same time.
TEST_F(MultiProcess, AccountsSpentOnThreeProcessesAtOnceNeitherDeadlockNorChargeTwice) {
  if (!TestStore::OnPostgres()) GTEST_SKIP() << "several processes on one PostgreSQL database";
  auto servers = std::make_unique<std::vector<std::unique_ptr<ServerChild>>>();
  for (int i = 0; i < 3; ++i) {
    servers->push_back(StartServer(store_->Target()));
    ASSERT_GT(servers->back()->Port(), 0);
  }
  const int kPlayers = 64, kSpends = 40;
  const int64_t kStart = 100000;
  std::vector<std::string> cookies = Players(*servers, kPlayers, kStart);
  std::vector<std::thread> threads;
  for (int c = 0; c < kPlayers; ++c)
    for (int s = 0; s < 3; ++s)
      threads.emplace_back([&, c, s] {
        std::string name = "pl" + std::to_string(c);
        GameClient client((*servers)[s]->Port()), twin((*servers)[(s + 1) % 3]->Port());
        client.cookie = twin.cookie = cookies[c];
        for (int k = 0; k < kSpends; ++k) {
          std::string key = name + "-" + std::to_string(s) + "-" + std::to_string(k), other;
          std::thread second;
          if (k % 8 == 0) second = std::thread([&] { other = twin.UseCoin(name + ",1,BuyLife", key); });
          std::string reply = client.UseCoin(name + ",1,BuyLife", key);
          ASSERT_THAT(reply, ::testing::StartsWith("true|Transaction successful|")) << key;
          if (second.joinable()) {
            second.join();
            EXPECT_EQ(other, reply) << key;
          }
        }
      });
  for (auto& t : threads) t.join();
  servers.reset();
  ExpectChargedOncePerKey(kPlayers, 3 * kSpends, kStart);
  // A backend counts the deadlocks it broke when it ends; the servers' backends end soon after
  // the servers.
  auto db = OpenDb(store_->Target(), false);
  for (int i = 0; i < 400; ++i) {
    auto q = db->Prepare(
        "SELECT COUNT(*) FROM pg_stat_activity WHERE datname = current_database() AND pid <> "
        "pg_backend_pid()");
    if (q.Step() && q.Int(0) == 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  auto q = db->Prepare("SELECT deadlocks FROM pg_stat_database WHERE datname = current_database()");
  ASSERT_TRUE(q.Step());
  EXPECT_EQ(q.Int(0), 0) << "deadlocks detected";
}

}  // namespace
}  // namespace kelvra::server::testing
