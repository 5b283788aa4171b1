// Coin purchases through the sandbox store and the real game server: the store hands a signed
// receipt over, the server credits it, and a credit whose reply is lost is credited exactly once,
// after Retry or after a restart of the game.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "common/LaunchOptions.h"
#include "engine/io/CredentialStore.h"
#include "engine/io/HttpClient.h"
#include "engine/io/Preferences.h"
#include "engine/io/Services.h"
#include "engine/store/SandboxStore.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "online/ConnectionErrorGUI.h"
#include "play/StoreIntegration.h"
#include "player/LifeManager.h"
#include "player/SaveManager.h"
#include "support/LocalServer.h"
#include "support/ScriptedHttpServer.h"
#include "support/TestEngine.h"
#include "tournament/TournamentManager.h"
#include "ui/ResourcesUI.h"
#include "ui/SharedOverlays.h"

namespace KelvraMatch {
namespace {

using kelvra::RecordedRequest;
using kelvra::ScriptedReply;

constexpr const char* kUser = "coinbuyer";
constexpr const char* kPassword = "secret-77";
constexpr const char* kKey = "integration-store-key";
constexpr const char* kSmall = "com.kelvra.match.coins_small";  // 100 coins in the shipped configuration

void ForgetPlayer() {
  GameConfigData::config.reset();
  SaveManager::ResetPlayerState();
  SaveManager::userId.clear();
  SaveManager::userName.clear();
  LifeManager::lifeItems.clear();
  TournamentManager::Reset();
  StoreIntegration::Instance().ResetForTests();
  kelvra::HttpClient::Instance().ClearCookies();
}

// Passes every request on to the real server; can lose the reply of the next store credit after
// the server has handled it.
class LossyProxy {
 public:
  explicit LossyProxy(const std::string& target) : target_(target) {
    for (const char* script : {"KelvraAPI.php", "BasicQuery.php", "Transaction.php", "Tournament.php",
                               "Campaign.php", "GameConfigData.json"})
      front.SetHandler(std::string("/Game/KelvraMatch/") + script, [this](const RecordedRequest& r) { return Pass(r); });
  }
  std::atomic<bool> dropNextCredit{false};
  std::atomic<bool> refuseNextCreditUnsent{false};  // the next credit never reaches the server
  std::atomic<int> holdRowReplyMs{0};                // the player row's reply comes this much later
  std::atomic<int> credits{0};
  kelvra::test::ScriptedHttpServer front;

 private:
  ScriptedReply Pass(const RecordedRequest& r) {
    const bool credit = r.path.ends_with("Transaction.php") && r.Field("action") == "GooglePlay";
    if (credit && refuseNextCreditUnsent.exchange(false)) return ScriptedReply::Status(502);
    httplib::Client client(target_);
    httplib::Headers headers;
    for (const char* name : {"cookie", "idempotency-key", "x-store-receipt"})
      if (!r.Header(name).empty()) headers.emplace(name, r.Header(name));
    auto res = r.method == "GET" ? client.Get(r.path, headers) : client.Post(r.path, headers, r.body, r.contentType);
    if (!res) return ScriptedReply::Status(502);
    ScriptedReply reply = ScriptedReply::Text(res->body, res->status);
    reply.contentType = res->get_header_value("Content-Type");
    if (res->has_header("Set-Cookie")) reply.headers.push_back({"Set-Cookie", res->get_header_value("Set-Cookie")});
    if (credit) {
      ++credits;
      if (dropNextCredit.exchange(false)) return ScriptedReply::Drop();
    }
    // The row as the server read it, handed over only later: a credit sent meanwhile answers first.
    if (r.path.ends_with("BasicQuery.php") && r.Field("sqlCommand").rfind("SELECT", 0) == 0 && holdRowReplyMs > 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(holdRowReplyMs.load()));
    return reply;
  }
  std::string target_;
};

// One run of the game: a headless engine with the shared windows, the store and a signed-in player.
struct GameRun {
  explicit GameRun(const std::string& pendingFile) {
    BuildSharedOverlays(te.Root());
    LifeManager::EnsureExists(te.Root());
    store.SetAutoAnswer(true);
    store.SetSigningKey(kKey);
    store.SetFallbackPrice(0.99);
    store.SetPendingFile(pendingFile);
    StoreIntegration::Instance().SetStore(&store);
    succeeded = StoreIntegration::Instance().onPurchaseSucceed.Connect([this](const std::string&) { ++credited; });
  }
  ~GameRun() { StoreIntegration::Instance().ResetForTests(); }
  bool StartAndSignIn() {
    bool configured = false;
    Connection::LoadGameConfig([&](const ConnectionResult&) { configured = true; });
    if (!te.RunUntilOnline([&] { return GameConfigData::config != nullptr; })) return false;
    StoreIntegration::Instance().InitializePurchasing();
    bool loggedIn = false, failed = false;
    Connection::Login(
        kUser, kPassword,
        [&](const KelvraUserData& user) {
          SaveManager::userId = user.id;
          SaveManager::userName = user.username;
          loggedIn = true;
          SaveManager::LoadData();
        },
        [&](const LoginData&) { failed = true; });
    return te.RunUntilOnline([&] { return failed || (loggedIn && !SaveManager::isLoadingLifes); }) && !failed &&
           te.RunUntilOnline([] { return StoreIntegration::Instance().IsInitialized(); });
  }
  bool ConnectionProblemShown() {
    kelvra::Node* window = te.Root().Find("**/ConnectionErrorGUI/ConnectionError");
    return window && window->activeSelf();
  }
  kelvra::test::TestEngine te;
  kelvra::SandboxStore store;
  int credited = 0;
  kelvra::Subscription succeeded;
};

class StorePurchase : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!kelvra::test::LocalServer::Available()) GTEST_SKIP() << "kelvra-server is not built";
    ::setenv("KELVRA_STORE_KEY", kKey, 1);  // the server's setting
    server = std::make_unique<kelvra::test::LocalServer>();
    ::unsetenv("KELVRA_STORE_KEY");
    ASSERT_TRUE(server->Running()) << server->Error();
    ASSERT_EQ(server->RunCommand({"user", "add", "--username", kUser, "--email", "buyer@example.com"},
                                 std::string(kPassword) + "\n"),
              0);
    dataDir = server->Folder() + "/player";
    std::filesystem::create_directories(dataDir);
    kelvra::MakeRunServices();  // as the program does at start, before it opens its data folder
    kelvra::Preferences::Instance().Open(dataDir);
    kelvra::CredentialStore::Instance().Open(dataDir);
    proxy = std::make_unique<LossyProxy>(server->BaseUrl());
    savedUrl = LaunchOptions::Current().serverUrl;
    LaunchOptions::Current().serverUrl = proxy->front.BaseUrl();
    ForgetPlayer();
  }
  void TearDown() override {
    if (!server) return;
    LaunchOptions::Current().serverUrl = savedUrl;
    ForgetPlayer();
  }
  std::string PendingFile() const { return dataDir + "/store_purchases.txt"; }

  std::unique_ptr<kelvra::test::LocalServer> server;
  std::unique_ptr<LossyProxy> proxy;
  std::string dataDir, savedUrl;
};

TEST_F(StorePurchase, ABoughtPackIsCreditedAndTheCoinShopCloses) {
  GameRun run(PendingFile());
  ResourcesUI& bar = ResourcesUI::Build(run.te.Root(), GameType::Campaign);
  ASSERT_TRUE(run.StartAndSignIn());
  EXPECT_EQ(SaveManager::coin, 0);
  bar.ToggleCoinShop(true);
  EXPECT_EQ(bar.coinShopSetting()[0].countText->text(), "x 100");
  bar.coinShopSetting()[0].buyButton->Click();
  ASSERT_TRUE(run.te.RunUntilOnline([&] { return run.credited == 1; }));
  EXPECT_EQ(SaveManager::coin, 100);
  EXPECT_EQ(bar.node().Get("Bar/CoinGroup/CoinPanel/CoinText").GetComponent<kelvra::Text>()->text(), "100");
  EXPECT_FALSE(bar.node().Get("CoinShop").activeSelf());
  EXPECT_TRUE(run.store.PendingTransactions().empty());
  EXPECT_TRUE(run.te.log.Contains("Purchasing product asychronously: 'com.kelvra.match.coins_small'"));
  EXPECT_TRUE(run.te.log.Contains("ProcessPurchase: PASS. Product: 'com.kelvra.match.coins_small'"));
}

TEST_F(StorePurchase, ALostCreditReplyIsCreditedOnceAfterRetryOrARestart) {
  {
    GameRun run(PendingFile());
    ASSERT_TRUE(run.StartAndSignIn());
    // The server credits, the reply is lost: the purchase stays open at the store.
    proxy->dropNextCredit = true;
    StoreIntegration::Instance().BuyProductID(kSmall);
    ASSERT_TRUE(run.te.RunUntilOnline([&] { return run.ConnectionProblemShown(); }));
    EXPECT_EQ(run.credited, 0);
    EXPECT_EQ(run.store.PendingTransactions().size(), 1u);
    // Retry sends the same credit again: answered from the server's record, credited once.
    run.te.Root().Get("**/ConnectionErrorGUI/ConnectionError/Retry").GetComponent<kelvra::Button>()->Click();
    ASSERT_TRUE(run.te.RunUntilOnline([&] { return run.credited == 1; }));
    EXPECT_EQ(SaveManager::coin, 100);
    EXPECT_TRUE(run.store.PendingTransactions().empty());

    // A second purchase loses its reply and the game goes away without Retry.
    proxy->dropNextCredit = true;
    StoreIntegration::Instance().BuyProductID(kSmall);
    ASSERT_TRUE(run.te.RunUntilOnline([&] { return proxy->credits == 3; }));
    ASSERT_TRUE(run.te.RunUntilOnline([&] { return run.ConnectionProblemShown(); }));
    EXPECT_EQ(run.store.PendingTransactions().size(), 1u);
  }
  ForgetPlayer();

  // The next start: the server already holds both credits; the open purchase is offered again,
  // credited without a second payment and completed at the store.
  {
    GameRun run(PendingFile());
    EXPECT_EQ(run.store.PendingTransactions().size(), 1u);
    ASSERT_TRUE(run.StartAndSignIn());
    EXPECT_EQ(SaveManager::coin, 200);
    ASSERT_TRUE(run.te.RunUntilOnline([&] { return run.credited == 1; }));
    EXPECT_EQ(SaveManager::coin, 200);
    EXPECT_TRUE(run.store.PendingTransactions().empty());
    EXPECT_EQ(StoreIntegration::Instance().UncreditedCount(), 0u);
  }
  GameRun again(PendingFile());
  EXPECT_TRUE(again.store.PendingTransactions().empty());  // nothing comes back a third time
}

// A purchase whose credit never reached the server is credited at the next start, while the
// sign-in load reads the player row: the row, read before the credit and answered after it, does
// not take the credited coins off the screen again.
TEST_F(StorePurchase, AResumedCreditIsNotUndoneByThePlayerRowReadBeforeIt) {
  {
    GameRun run(PendingFile());
    ASSERT_TRUE(run.StartAndSignIn());
    proxy->refuseNextCreditUnsent = true;
    StoreIntegration::Instance().BuyProductID(kSmall);
    ASSERT_TRUE(run.te.RunUntilOnline([&] { return run.ConnectionProblemShown(); }));
    EXPECT_EQ(run.store.PendingTransactions().size(), 1u);
  }
  ForgetPlayer();
  GameRun run(PendingFile());
  proxy->holdRowReplyMs = 600;
  ASSERT_TRUE(run.StartAndSignIn());
  ASSERT_TRUE(run.te.RunUntilOnline([&] { return run.credited == 1; }));
  run.te.Frames(5);
  EXPECT_EQ(SaveManager::coin, 100);
  EXPECT_EQ(proxy->credits, 1);
  EXPECT_TRUE(run.store.PendingTransactions().empty());
}

}  // namespace
}  // namespace KelvraMatch
