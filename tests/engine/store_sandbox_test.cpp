#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/store/SandboxStore.h"
#include "support/TestEngine.h"

namespace kelvra {
namespace {

// Records what the store told the game, one line per call: "init", "initFailed:<reason>",
// "completed:<id>", "failed:<id>:<reason>".
struct Recorder {
  std::vector<std::string> calls;
  std::vector<Product> completed;
  // Read at the moment of each completed purchase, so a test can change it after the listener was
  // handed to the store.
  PurchaseProcessingResult answer = PurchaseProcessingResult::Complete;

  // The callbacks hold a pointer to this Recorder, so it must outlive every report that the store
  // makes.
  StoreListener Listener() {
    StoreListener l;
    l.onInitialized = [this] { calls.push_back("init"); };
    l.onInitializeFailed = [this](InitializationFailureReason r) {
      calls.push_back("initFailed:" + std::string(ToString(r)));
    };
    l.onPurchaseCompleted = [this](const Product& p) {
      calls.push_back("completed:" + p.definition.id);
      completed.push_back(p);
      return answer;
    };
    l.onPurchaseFailed = [this](const Product& p, PurchaseFailureReason r) {
      calls.push_back("failed:" + p.definition.id + ":" + std::string(ToString(r)));
    };
    return l;
  }
  // Hands over the calls and empties the list, so each expectation covers only what happened since
  // the last one. The completed products are kept.
  std::vector<std::string> Take() { return std::exchange(calls, {}); }
};

// A confirmation dialog that stays open until the test answers it.
struct Dialog {
  struct Question {
    std::string id, title, price;
    std::function<void(bool)> answer;
  };
  std::vector<Question> asked;
  // Returns without answering, which leaves the purchase in progress. The callback is stored and
  // can be called at any later time, even twice or after the store is gone.
  ConfirmationPresenter Presenter() {
    return [this](const std::string& id, const std::string& title, const std::string& price,
                  std::function<void(bool)> answer) { asked.push_back({id, title, price, std::move(answer)}); };
  }
};

// An empty currency shows as dollars: 0.99 gives "$0.99".
ProductDefinition Priced(const std::string& id, double price, const std::string& currency = "") {
  ProductDefinition d;
  d.id = id;
  d.price = price;
  d.currency = currency;
  return d;
}

// Leaves the price at its default, which the store treats as not set, so it looks in the catalogue
// and then at the fallback price.
ProductDefinition Unpriced(const std::string& id) {
  ProductDefinition d;
  d.id = id;
  return d;
}

class SandboxStoreTest : public ::testing::Test {
 protected:
  // A started store selling "coins_100" ($0.99, titled) and "coins_500" ($4.99).
  void Start() {
    ProductDefinition small = Priced("coins_100", 0.99);
    small.title = "100 Coins";
    store->AddProduct(small);
    store->AddProduct(Priced("coins_500", 4.99));
    store->SetPresenter(dialog.Presenter());
    store->Initialize(recorder.Listener());
    engine.Step();
    // Taking "init" here leaves the recorder empty for the test's own expectations.
    ASSERT_EQ(recorder.Take(), std::vector<std::string>{"init"});
  }

  test::TestEngine engine;
  // Held by pointer so that a test can destroy the store halfway through.
  std::unique_ptr<SandboxStore> store = std::make_unique<SandboxStore>();
  Recorder recorder;
  Dialog dialog;
};

TEST(StorePrice, TextFollowsTheCurrency) {
  const struct {
    std::int64_t minor;
    const char* currency;
    const char* text;
  } cases[] = {
      {99, "USD", "$0.99"},        {450, "USD", "$4.50"},     {129900, "USD", "$1,299.00"},
      {0, "USD", "$0.00"},         {1250, "EUR", "\u20AC12.50"}, {799, "GBP", "\u00A37.99"},
      {120, "JPY", "\u00A5120"},   {300, "CHF", "3.00 CHF"},  {123456789, "USD", "$1,234,567.89"},
  };
  // Amounts are in the smallest unit of the currency: 129900 USD is 1299.00 and prints as
  // "$1,299.00". Yen have no decimals, so 120 stays 120, and a currency without a symbol here,
  // such as CHF, puts its code after the amount.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(FormatPrice(c.minor, c.currency), c.text);
  }
}

TEST_F(SandboxStoreTest, PricesComeFromTheRegistrationOrTheCatalogue) {
  EXPECT_EQ(store->LoadCatalogue("# sandbox products\n"
                                 "coins_100 0.49\n"
                                 "coins_1200 9.99 EUR Big Pile\n"
                                 "coins_broken free\n"
                                 "coins_yen 120 JPY\n"),
            3);
  EXPECT_TRUE(engine.log.Contains("line 4"));
  store->AddProduct(Priced("coins_100", 0.99));  // registration wins over the catalogue
  store->AddProduct(Unpriced("coins_1200"));
  store->AddProduct(Unpriced("coins_yen"));
  store->AddProduct(Unpriced("coins_unknown"));
  store->AddProduct(Priced("coins_bad", -1));
  // The price is settled when a product is added, so the fallback reaches coins_late but not
  // coins_unknown, which was added before it and stays unavailable.
  store->SetFallbackPrice(1.99);
  store->AddProduct(Unpriced("coins_late"));  // neither registered nor in the catalogue

  const struct {
    const char* id;
    bool available;
    const char* price;
    const char* title;
  } cases[] = {
      {"coins_100", true, "$0.99", "coins_100"},
      {"coins_1200", true, "\u20AC9.99", "Big Pile"},
      {"coins_yen", true, "\u00A5120", "coins_yen"},
      {"coins_unknown", false, "", "coins_unknown"},
      {"coins_bad", false, "", "coins_bad"},
      {"coins_late", true, "$1.99", "coins_late"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    const Product* p = store->GetProduct(c.id);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->availableToPurchase, c.available);
    EXPECT_EQ(store->LocalizedPrice(c.id), c.price);
    // Without a title from the registration or the catalogue, the id is shown instead.
    EXPECT_EQ(p->metadata.localizedTitle, c.title);
  }
  EXPECT_EQ(store->GetProduct("nothing"), nullptr);
  EXPECT_EQ(store->LocalizedPrice("nothing"), "");
  EXPECT_TRUE(engine.log.Contains("no price for product 'coins_unknown'"));
}

TEST_F(SandboxStoreTest, InitialisationReportsOnALaterFrame) {
  struct Case {
    const char* name;
    bool priced, unavailable;
    const char* outcome;
  };
  for (const Case& c : {Case{"ready", true, false, "init"},
                        Case{"no priced product", false, false, "initFailed:NoProductsAvailable"},
                        Case{"no store", true, true, "initFailed:PurchasingUnavailable"}}) {
    SCOPED_TRACE(c.name);
    // Each row uses its own store and recorder, as the outcome depends on what was registered
    // before Initialize.
    SandboxStore s;
    Recorder r;
    s.AddProduct(c.priced ? Priced("coins_100", 0.99) : Unpriced("coins_100"));
    s.SetUnavailable(c.unavailable);
    s.Initialize(r.Listener());
    // Initialize must not call the listener from within itself, even when the result is already
    // known.
    EXPECT_TRUE(r.calls.empty());
    EXPECT_FALSE(s.IsInitialized());
    engine.Step();
    EXPECT_EQ(r.Take(), std::vector<std::string>{c.outcome});
    EXPECT_EQ(s.IsInitialized(), std::string(c.outcome) == "init");
  }
}

TEST_F(SandboxStoreTest, ConfirmedCancelledAndFailedPurchases) {
  Start();
  struct Case {
    const char* name;
    bool buy;
    std::optional<PurchaseFailureReason> failNext;
    const char* outcome;
  };
  const Case cases[] = {
      {"bought", true, std::nullopt, "completed:coins_100"},
      {"cancelled", false, std::nullopt, "failed:coins_100:UserCancelled"},
      {"declined", true, PurchaseFailureReason::PaymentDeclined, "failed:coins_100:PaymentDeclined"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dialog.asked.clear();
    // The dialog still opens and is answered with yes; the purchase fails only after that, with
    // the given reason.
    if (c.failNext) store->FailNextPurchase(*c.failNext);
    store->InitiatePurchase("coins_100");
    ASSERT_EQ(dialog.asked.size(), 1u);
    EXPECT_EQ(dialog.asked[0].id, "coins_100");
    EXPECT_EQ(dialog.asked[0].title, "100 Coins");
    EXPECT_EQ(dialog.asked[0].price, "$0.99");
    engine.Frames(3);  // the dialog stays open: nothing is reported
    EXPECT_TRUE(recorder.calls.empty());
    EXPECT_TRUE(store->PurchaseInProgress());
    dialog.asked[0].answer(c.buy);
    EXPECT_TRUE(recorder.calls.empty());  // never inside the answer itself
    engine.Step();
    EXPECT_EQ(recorder.Take(), std::vector<std::string>{c.outcome});
    EXPECT_FALSE(store->PurchaseInProgress());
  }
  // Only the bought row reaches onPurchaseCompleted; the cancelled and declined ones go to
  // onPurchaseFailed.
  ASSERT_EQ(recorder.completed.size(), 1u);
  const Product& bought = recorder.completed[0];
  EXPECT_EQ(bought.transactionId.rfind("SANDBOX-", 0), 0u);
  EXPECT_NE(bought.receipt.find("\"Payload\":\"coins_100\""), std::string::npos);
  EXPECT_NE(bought.receipt.find(bought.transactionId), std::string::npos);
}

TEST_F(SandboxStoreTest, RefusedPurchasesSayWhy) {
  store->AddProduct(Priced("coins_100", 0.99));
  store->InitiatePurchase("coins_100");  // before the store has started
  engine.Step();
  EXPECT_EQ(recorder.Take(), std::vector<std::string>{});  // no listener yet: nobody to tell

  store->SetPresenter(dialog.Presenter());
  store->Initialize(recorder.Listener());
  store->InitiatePurchase("coins_100");  // started, but not yet reported as ready
  engine.Step();
  // Ready comes first, then the refusal of the early purchase. The attempt made before Initialize
  // does not turn up here, so it was dropped and not queued.
  EXPECT_EQ(recorder.Take(), (std::vector<std::string>{"init", "failed:coins_100:PurchasingUnavailable"}));

  store->InitiatePurchase("coins_none");
  store->InitiatePurchase("coins_100");
  store->InitiatePurchase("coins_100");  // the first dialog is still open
  engine.Step();
  // Only the two refusals are reported. The middle call opened the dialog and has no outcome until
  // it is answered.
  EXPECT_EQ(recorder.Take(), (std::vector<std::string>{"failed:coins_none:ProductUnavailable",
                                                       "failed:coins_100:ExistingPurchasePending"}));
  ASSERT_EQ(dialog.asked.size(), 1u);
  dialog.asked[0].answer(true);
  dialog.asked[0].answer(false);  // a second answer to the same question is ignored
  engine.Frames(2);
  EXPECT_EQ(recorder.Take(), std::vector<std::string>{"completed:coins_100"});

  store->SetPresenter(nullptr);  // neither a dialog nor an auto answer
  store->InitiatePurchase("coins_100");
  engine.Step();
  EXPECT_EQ(recorder.Take(), std::vector<std::string>{"failed:coins_100:PurchasingUnavailable"});
  EXPECT_TRUE(engine.log.Contains("no confirmation dialog"));
}

TEST_F(SandboxStoreTest, AutoAnswerBuysOrCancelsWithUniqueTransactions) {
  Start();
  // Removes the dialog that Start installed, so that the auto answer decides.
  store->SetPresenter(nullptr);
  store->SetAutoAnswer(true);
  store->InitiatePurchase("coins_100");
  // One step completes the purchase. Without it the next one would be refused as already pending.
  engine.Step();
  store->InitiatePurchase("coins_500");
  engine.Step();
  // An auto answer of false cancels as the user would. That differs from having no auto answer at
  // all, which makes the purchase unavailable.
  store->SetAutoAnswer(false);
  store->InitiatePurchase("coins_500");
  engine.Step();
  EXPECT_EQ(recorder.Take(), (std::vector<std::string>{"completed:coins_100", "completed:coins_500",
                                                       "failed:coins_500:UserCancelled"}));
  ASSERT_EQ(recorder.completed.size(), 2u);
  EXPECT_NE(recorder.completed[0].transactionId, recorder.completed[1].transactionId);
}

TEST_F(SandboxStoreTest, PendingPurchaseComesBackUntilConfirmed) {
  Start();
  // Pending means that the game has not delivered the goods yet, so the store must keep the
  // transaction and offer it again.
  recorder.answer = PurchaseProcessingResult::Pending;  // e.g. the server could not credit it yet
  store->SetAutoAnswer(true);
  store->SetPresenter(nullptr);
  store->InitiatePurchase("coins_500");
  engine.Step();
  ASSERT_EQ(recorder.Take(), std::vector<std::string>{"completed:coins_500"});
  const std::string txn = recorder.completed.back().transactionId;
  EXPECT_EQ(store->PendingTransactions(), std::vector<std::string>{txn});

  // Initializing the same store again stands in for a restart. The recorder still answers Pending,
  // so the transaction stays open after this second offer too.
  store->Initialize(recorder.Listener());  // next start: offered again with the same transaction
  engine.Step();
  EXPECT_EQ(recorder.Take(), (std::vector<std::string>{"init", "completed:coins_500"}));
  EXPECT_EQ(recorder.completed.back().transactionId, txn);

  EXPECT_TRUE(store->ConfirmPendingPurchase(txn));
  // The first confirmation removed the transaction, so the second finds nothing and returns false.
  // The restart below then offers nothing.
  EXPECT_FALSE(store->ConfirmPendingPurchase(txn));
  store->Initialize(recorder.Listener());
  engine.Step();
  EXPECT_EQ(recorder.Take(), std::vector<std::string>{"init"});
}

// The open purchases kept in the data folder are read only from a file of this player that
// nobody else may write: one planted by another user would credit its receipts to this player.
TEST_F(SandboxStoreTest, APurchaseFileAnotherUserOwnsOrMayWriteIsNotRead) {
  const bool canChown = ::geteuid() == 0;
  struct Case {
    const char* name;
    mode_t mode;
    bool otherOwner;
    bool read;
  } cases[] = {
      {"own, private", 0600, false, true},
      {"own, anyone may write", 0666, false, false},
      {"another user's", 0600, true, false},
  };
  const auto dir = std::filesystem::temp_directory_path() / ("kelvra-pending-" + std::to_string(::getpid()));
  for (const Case& c : cases) {
    if (c.otherOwner && !canChown) {
      ADD_FAILURE() << "cannot make a file of another user here (not root)";
      continue;
    }
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string file = (dir / "store_purchases.txt").string();
    std::ofstream(file) << "coins_500\tplanted-1\treceipt\n";
    ::chmod(file.c_str(), c.mode);
    if (c.otherOwner) ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
    SandboxStore store;
    store.SetPendingFile(file);
    EXPECT_EQ(store.PendingTransactions().size(), c.read ? 1u : 0u);
  }
  std::filesystem::remove_all(dir);
}

TEST_F(SandboxStoreTest, AnswerAfterTheStoreIsGoneOrAHandlerDestroysItIsHarmless) {
  Start();
  store->InitiatePurchase("coins_100");
  ASSERT_EQ(dialog.asked.size(), 1u);
  // The dialog still holds its answer callback, which now outlives the store. Calling it must
  // neither reach into the destroyed object nor report anything to the listener.
  store.reset();
  dialog.asked[0].answer(true);
  engine.Frames(2);
  EXPECT_TRUE(recorder.calls.empty());

  // A listener that drops the store while it reports.
  store = std::make_unique<SandboxStore>();
  store->AddProduct(Priced("coins_100", 0.99));
  StoreListener l;
  // Destroys the store from inside its own callback. When this returns, the reporting code carries
  // on without its object, so it must not use any member after the call; the second frame checks
  // that nothing is left scheduled.
  l.onInitialized = [this] { store.reset(); };
  store->Initialize(l);
  engine.Frames(2);
  EXPECT_EQ(store, nullptr);
}

}  // namespace
}  // namespace kelvra
