// Coin moves: one transaction each, a ledger line each, never below zero, never twice.
#include <gmock/gmock.h>

#include <thread>

#include "engine/store/StoreReceipt.h"
#include "server/service/StoreReceipts.h"
#include "tests/server/ServerFixture.h"

namespace kelvra::server::testing {
namespace {

using ::testing::StartsWith;

class Coins : public ServerTest {
 protected:
  int64_t LedgerSum(const std::string& user) {
    auto db = OpenStore();
    return store::LedgerSum(*db, user);
  }
  int64_t LedgerLines(const std::string& user) {
    auto db = OpenStore();
    auto q = db->Prepare("SELECT COUNT(*) FROM ledger WHERE username = ?1");
    q.Bind(1, user).Step();
    return q.Int(0);
  }
};

TEST_F(Coins, SpendsAndRefusesAndCreditsConfiguredProducts) {
  GameClient c = Player("ann", 30);
  EXPECT_EQ(c.UseCoin("ann,25,BuyLife"), "true|Transaction successful|5");
  EXPECT_EQ(c.UseCoin("ann,6,BuyBoost_Bomb"), "false|Not enough coins!|5");
  EXPECT_EQ(c.UseCoin("ann,-50,BuyLife"), "false|Invalid amount");
  EXPECT_EQ(c.UseCoin("ann,5"), "false|Malformed transaction");
  EXPECT_EQ(c.UseCoin("ann,0,BuyLife"), "false|Invalid amount");
  // The configured coinAmount is credited, whatever amount the request names.
  EXPECT_EQ(c.BuyCoins("ann", "com.kelvra.match.coins_medium", "P-1"), "true|Coins added|555");
  EXPECT_EQ(
      c.Post("Transaction.php", {{"field", "ann,100,com.example.free_coins"}, {"action", "GooglePlay"}}),
      "false|Unknown product!|555");
  EXPECT_EQ(c.Post("Transaction.php", {{"field", "ann,1,BuyLife"}, {"action", "Steal"}}),
            "false|Unknown action");
  EXPECT_EQ(LedgerSum("ann"), 555);
  EXPECT_EQ(LedgerLines("ann"), 3);  // grant, spend, credit
}

TEST_F(Coins, BalancesStayWithinWhatTheGameReadsAsA32BitNumber) {
  GameClient c = Player("ann", store::kMaxBalance - 600);
  const std::string medium = "com.kelvra.match.coins_medium";
  EXPECT_EQ(c.BuyCoins("ann", medium, "P-1"), "true|Coins added|" + std::to_string(store::kMaxBalance - 50));
  EXPECT_EQ(c.BuyCoins("ann", medium, "P-2"),
            "false|Your balance cannot hold more coins|" + std::to_string(store::kMaxBalance - 50));
  // The refused purchase stays uncredited: once the balance has room, its resend credits it.
  EXPECT_EQ(c.UseCoin("ann,1000,BuyLife"),
            "true|Transaction successful|" + std::to_string(store::kMaxBalance - 1050));
  EXPECT_EQ(c.BuyCoins("ann", medium, "P-2"), "true|Coins added|" + std::to_string(store::kMaxBalance - 500));
  EXPECT_EQ(c.UseCoin("ann,2147483648,BuyLife"), "false|Invalid amount");
  EXPECT_EQ(LedgerSum("ann"), store::kMaxBalance - 500);
}

TEST_F(Coins, ConcurrentSpendsNeverGoBelowZeroAndTheLedgerSumsToTheBalance) {
  GameClient signer = Player("ann", 1000);
  std::atomic<int> accepted{0}, refused{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 64; ++i) {
    threads.emplace_back([&, i] {
      GameClient c = Client();
      c.cookie = signer.cookie;
      for (int k = 0; k < 4; ++k) {
        std::string r =
            c.UseCoin("ann,7,BuyBoost_Bomb", "spend-" + std::to_string(i) + "-" + std::to_string(k));
        if (r.rfind("true|", 0) == 0)
          ++accepted;
        else if (r.rfind("false|Not enough coins!|", 0) == 0)
          ++refused;
        else
          ADD_FAILURE() << r << " at request " << k << " of client " << i;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(accepted + refused, 256);
  EXPECT_EQ(accepted, 1000 / 7);  // 142 spends fit, the rest are refused
  GameClient c = Client();
  c.cookie = signer.cookie;
  EXPECT_EQ(c.Query("SELECT * FROM playerData WHERE username = 'ann'"),
            "ann\n" + std::to_string(1000 % 7) + "\n\n\n5\n\n");
  EXPECT_EQ(LedgerSum("ann"), 1000 % 7);
}

TEST_F(Coins, ARepeatWithTheSameIdempotencyKeyGetsTheSameReplyAndChangesNothing) {
  GameClient c = Player("ann", 100);
  EXPECT_EQ(c.UseCoin("ann,30,BuyLife", "key-1"), "true|Transaction successful|70");
  EXPECT_EQ(c.UseCoin("ann,30,BuyLife", "key-1"), "true|Transaction successful|70");
  std::string credit = c.BuyCoins("ann", "com.kelvra.match.coins_small", "P-2", "key-2");
  EXPECT_EQ(credit, "true|Coins added|170");
  EXPECT_EQ(c.BuyCoins("ann", "com.kelvra.match.coins_small", "P-2", "key-2"), credit);
  EXPECT_EQ(c.UseCoin("ann,30,BuyLife", "key-3"), "true|Transaction successful|140");
  EXPECT_EQ(LedgerSum("ann"), 140);
  EXPECT_EQ(LedgerLines("ann"), 4);
  // The same request sent many times at once is still charged once.
  std::vector<std::thread> threads;
  std::vector<std::string> replies(16);
  for (int i = 0; i < 16; ++i)
    threads.emplace_back([&, i] {
      GameClient again = Client();
      again.cookie = c.cookie;
      replies[i] = again.UseCoin("ann,11,BuyLife", "key-4");
    });
  for (auto& t : threads) t.join();
  for (const auto& r : replies) EXPECT_EQ(r, "true|Transaction successful|129");
  EXPECT_EQ(LedgerSum("ann"), 129);
  // A key is the caller's own: another player's request with the same key is its own request.
  GameClient bob = Player("bob", 10);
  EXPECT_EQ(bob.UseCoin("bob,5,BuyLife", "key-1"), "true|Transaction successful|5");
}

TEST_F(Coins, AFailedCommitChangesNothingAndTheRetrySucceedsOnce) {
  GameClient c = Player("ann", 100);
  server_->Service().WriterForTests().FailCommitAfter(1);
  EXPECT_EQ(c.UseCoin("ann,40,BuyLife", "k"), "false|Transaction failed, please try again.");
  EXPECT_EQ(LedgerSum("ann"), 100);
  EXPECT_EQ(c.UseCoin("ann,40,BuyLife", "k"), "true|Transaction successful|60");
  EXPECT_EQ(c.UseCoin("ann,40,BuyLife", "k"), "true|Transaction successful|60");
  EXPECT_EQ(LedgerSum("ann"), 60);
}

// A spend is answered only once its commit is on disk. When the flush fails, the commit may or
// may not survive: the caller hears a failure, and its retry with the same key learns the outcome.
TEST_F(Coins, ASpendWhoseFlushToDiskFailsIsNotAnsweredAsDone) {
  GameClient c = Player("ann", 100);
  server_->Service().WriterForTests().FailFlushAfter(1);
  EXPECT_EQ(c.UseCoin("ann,40,BuyLife", "k"), "false|Transaction failed, please try again.");
  EXPECT_EQ(c.UseCoin("ann,40,BuyLife", "k"), "true|Transaction successful|60");
  EXPECT_EQ(LedgerSum("ann"), 60);
}

TEST_F(Coins, BalancesSessionsAndRepliesSurviveARestart) {
  GameClient c = Player("ann", 100);
  EXPECT_EQ(c.UseCoin("ann,10,BuyLife", "before-restart"), "true|Transaction successful|90");
  EXPECT_EQ(c.Query("UPDATE playerData SET boost = '3:2' WHERE username = 'ann'"), "true");
  Restart();
  GameClient again = Client();
  again.cookie = c.cookie;
  EXPECT_EQ(again.UseCoin("ann,10,BuyLife", "before-restart"), "true|Transaction successful|90");
  EXPECT_EQ(again.Query("SELECT * FROM playerData WHERE username = 'ann'"), "ann\n90\n\n3:2\n5\n\n");
  EXPECT_EQ(LedgerSum("ann"), 90);
}

TEST_F(Coins, AKeyAnsweredOnceIsNeverChargedAgainAndRefusedWithOtherFields) {
  GameClient c = Player("ann", 100);
  EXPECT_EQ(c.UseCoin("ann,10,BuyLife", "key-1"), "true|Transaction successful|90");
  EXPECT_EQ(c.UseCoin("ann,10,BuyLife", "key-1"), "true|Transaction successful|90");
  EXPECT_EQ(c.UseCoin("ann,30,BuyLife", "key-1"), std::string(Writer::kKeyReusedReply));
  // Keys are per caller: another player's same key is a request of its own.
  GameClient bob = Player("bob", 100);
  EXPECT_EQ(bob.UseCoin("bob,10,BuyLife", "key-1"), "true|Transaction successful|90");
  // A registration retried with another name is refused, not answered "successful".
  GameClient anon = Client();
  EXPECT_EQ(
      anon.Post("KelvraAPI.php", {{"field", "cid,c@example.com,secret1"}, {"action", "register"}}, "reg-1"),
      "true|Registration successful! You can sign in now.");
  EXPECT_EQ(
      anon.Post("KelvraAPI.php", {{"field", "dan,d@example.com,secret1"}, {"action", "register"}}, "reg-1"),
      std::string(Writer::kKeyReusedReply));
  EXPECT_EQ(LedgerLines("ann"), 2);
}

class WriteLimits : public Coins {
 protected:
  void SetUp() override {
    writeLimit_ = 5;
    Coins::SetUp();
  }
};

TEST_F(WriteLimits, AnAccountMakesAFewWritesPerSecond) {
  GameClient ann = Player("ann", 100);
  GameClient bob = Player("bob", 100);
  for (int i = 0; i < 5; ++i)
    EXPECT_THAT(ann.UseCoin("ann,1,BuyLife", i == 0 ? "early-1" : ""), StartsWith("true|")) << i;
  EXPECT_EQ(ann.UseCoin("ann,1,BuyLife"), "false|Too many requests, please slow down.");
  // A retry of a write answered before gets that answer, over the limit too.
  EXPECT_EQ(ann.UseCoin("ann,1,BuyLife", "early-1"), "true|Transaction successful|99");
  EXPECT_EQ(ann.Query("UPDATE playerData SET boost = '' WHERE username = 'ann'"), "error");
  EXPECT_EQ(ann.UseCoin("ann,1,BuyLife", "late-1"), "false|Too many requests, please slow down.");
  EXPECT_THAT(bob.UseCoin("bob,1,BuyLife"), StartsWith("true|"));  // per account
  clock_->AdvanceSec(1);
  // The refusal was for that second only: the same key is run now.
  EXPECT_EQ(ann.UseCoin("ann,1,BuyLife", "late-1"), "true|Transaction successful|94");
  EXPECT_EQ(LedgerSum("ann"), 94);
}

}  // namespace
}  // namespace kelvra::server::testing

namespace kelvra::server::testing {
namespace {

class StoreCredits : public Coins {};

TEST_F(StoreCredits, OnlyAValidReceiptCreditsAndEachPurchaseOnce) {
  GameClient ann = Player("ann", 0);
  const std::string small = "com.kelvra.match.coins_small";  // 100 coins
  const std::string forged = "ann,100," + small;
  // A forged post: no receipt, a made-up one, one signed with another key, or for another
  // product or player.
  struct Case {
    const char* name;
    std::string receipt;
  } cases[] = {
      {"no receipt", ""},
      {"not a receipt", "P-1:abc"},
      {"other key", kelvra::StoreReceipt::Sign("another-key", small, "P-1", "ann")},
      {"other product", kelvra::StoreReceipt::Sign(kStoreKey, "com.kelvra.match.coins_chest", "P-1", "ann")},
      {"other player", kelvra::StoreReceipt::Sign(kStoreKey, small, "P-1", "bob")},
      {"changed purchase id", "P-2" + kelvra::StoreReceipt::Sign(kStoreKey, small, "P-1", "ann").substr(3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ann.storeReceipt = c.receipt;
    EXPECT_EQ(ann.Post("Transaction.php", {{"field", forged}, {"action", "GooglePlay"}}),
              "false|Purchase not verified!|0");
  }
  EXPECT_EQ(LedgerSum("ann"), 0);

  // A valid receipt credits once, whatever is resent: the same key, a new key (a restart), or
  // after a spend; the repeat reports the balance as it is.
  EXPECT_EQ(ann.BuyCoins("ann", small, "P-1", "k1"), "true|Coins added|100");
  EXPECT_EQ(ann.BuyCoins("ann", small, "P-1", "k1"), "true|Coins added|100");
  EXPECT_EQ(ann.UseCoin("ann,30,BuyLife"), "true|Transaction successful|70");
  EXPECT_EQ(ann.BuyCoins("ann", small, "P-1", "k2"), "true|Purchase already credited|70");
  EXPECT_EQ(ann.BuyCoins("ANN", small, "P-1"), "true|Purchase already credited|70");
  EXPECT_EQ(LedgerSum("ann"), 70);
  // Another player cannot spend ann's receipt.
  GameClient bob = Player("bob", 0);
  bob.storeReceipt = kelvra::StoreReceipt::Sign(kStoreKey, small, "P-1", "ann");
  EXPECT_EQ(bob.Post("Transaction.php", {{"field", "bob,100," + small}, {"action", "GooglePlay"}}),
            "false|Purchase not verified!|0");
  EXPECT_EQ(bob.BuyCoins("bob", small, "P-3"), "true|Coins added|100");
}

TEST_F(StoreCredits, ConcurrentResendsOfOneReceiptCreditOnce) {
  GameClient ann = Player("ann", 0);
  std::vector<std::thread> threads;
  for (int i = 0; i < 16; ++i)
    threads.emplace_back([&, i] {
      GameClient again = Client();
      again.cookie = ann.cookie;
      again.BuyCoins("ann", "com.kelvra.match.coins_small", "P-9", "key-" + std::to_string(i));
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(LedgerSum("ann"), 100);
  EXPECT_EQ(LedgerLines("ann"), 1);
}

TEST_F(StoreCredits, AServerWithoutAStoreKeyCreditsNothing) {
  GameClient ann = Player("ann", 0);
  EXPECT_FALSE(StoreReceipts::VerifiedPurchase("", kelvra::StoreReceipt::Sign(kStoreKey, "p", "P-1", "ann"),
                                               "p", "ann"));
  EXPECT_TRUE(StoreReceipts::VerifiedPurchase(
      kStoreKey, kelvra::StoreReceipt::Sign(kStoreKey, "p", "P-1", "ann"), "p", "Ann"));
}

}  // namespace
}  // namespace kelvra::server::testing
