/*
 * Runs the purchase dialog inside a test engine and answers it through simulated input. The
 * fixture connects a sandbox store to the dialog's presenter and turns each listener call into a
 * string in outcomes. A test starts a purchase, steps the engine so that the dialog appears in the
 * node tree, taps nodes by path or sends Escape, then compares the strings. Answers and reports
 * take frames to arrive, so input has to be followed by engine steps before anything is checked.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Input.h"
#include "engine/core/Scenes.h"
#include "engine/store/PurchaseDialog.h"
#include "engine/ui/Text.h"
#include "support/TestEngine.h"

namespace kelvra {
namespace {

class PurchaseDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Input::Reset();
    ProductDefinition d;
    d.id = "coins_100";
    d.price = 0.99;
    d.title = "100 Coins";
    store.AddProduct(d);
    store.SetPresenter(PurchaseDialog::Presenter());
    StoreListener l;
    l.onInitialized = [] {};
    l.onPurchaseCompleted = [this](const Product& p) {
      outcomes.push_back("completed:" + p.definition.id);
      return PurchaseProcessingResult::Complete;
    };
    l.onPurchaseFailed = [this](const Product& p, PurchaseFailureReason r) {
      outcomes.push_back("failed:" + p.definition.id + ":" + std::string(ToString(r)));
    };
    store.Initialize(l);
    // The store reports that it is ready on a later frame and refuses purchases until then.
    engine.Step();
  }
  void TearDown() override { Input::Reset(); }

  // Press and release go in separate frames, and the extra frames let the answer travel from the
  // dialog through the store to the listener. The position is copied first, so the node need not
  // outlive the press.
  void Tap(const char* path) {
    Node* node = engine.Root().Find(path);
    ASSERT_NE(node, nullptr) << path;
    const Vec2 at = node->WorldPosition();
    Input::PushPointerDown(at);
    engine.Step();
    Input::PushPointerUp(at);
    engine.Frames(3);
  }
  std::string TextOf(const char* path) {
    // A missing node or text gives a marker with its path, so a failed comparison names the node.
    Node* node = engine.Root().Find(path);
    Text* text = node ? node->GetComponent<Text>() : nullptr;
    return text ? text->text() : "<missing " + std::string(path) + ">";
  }

  test::TestEngine engine;
  SandboxStore store;
  std::vector<std::string> outcomes;
};

TEST_F(PurchaseDialogTest, ShowsTheProductAndAnswersWithTheButtonOrTheBackKey) {
  struct Case {
    const char* name;
    const char* action;  // a button path, or "Escape"
    const char* outcome;
  };
  for (const Case& c : {Case{"buy", "PurchaseDialog/Panel/Buy", "completed:coins_100"},
                        Case{"cancel", "PurchaseDialog/Panel/Cancel", "failed:coins_100:UserCancelled"},
                        Case{"back key", "Escape", "failed:coins_100:UserCancelled"}}) {
    SCOPED_TRACE(c.name);
    outcomes.clear();
    store.InitiatePurchase("coins_100");
    engine.Step();
    ASSERT_NE(engine.Root().Find("PurchaseDialog"), nullptr);
    EXPECT_EQ(TextOf("PurchaseDialog/Panel/Title"), "100 Coins");
    EXPECT_EQ(TextOf("PurchaseDialog/Panel/Price"), "$0.99");
    Tap("PurchaseDialog/Panel/Title");  // the window itself is not an answer
    EXPECT_TRUE(outcomes.empty());
    if (std::string(c.action) == "Escape") {
      Input::PushKey(Key::Escape);
      engine.Frames(3);
    } else {
      Tap(c.action);
    }
    EXPECT_EQ(outcomes, std::vector<std::string>{c.outcome});
    EXPECT_EQ(engine.Root().Find("PurchaseDialog"), nullptr);
  }
}

TEST_F(PurchaseDialogTest, StaysOpenAcrossASceneChange) {
  Scenes::Register("next", [](Node& root) { root.AddChild("Menu"); });
  store.InitiatePurchase("coins_100");
  engine.Step();
  // Loading swaps the scene while the dialog is open. The tap on Buy afterwards must still reach
  // the waiting purchase.
  Scenes::Load("next");
  engine.Frames(2);
  ASSERT_NE(engine.Root().Find("Menu"), nullptr);
  Tap("PurchaseDialog/Panel/Buy");
  EXPECT_EQ(outcomes, std::vector<std::string>{"completed:coins_100"});
}

}  // namespace
}  // namespace kelvra
