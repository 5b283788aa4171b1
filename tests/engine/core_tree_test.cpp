#include <gtest/gtest.h>

#include <new>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/Event.h"
#include "engine/core/Random.h"
#include "engine/core/Scenes.h"
#include "engine/core/Time.h"
#include "support/TestEngine.h"

using namespace kelvra;

namespace {

// Global, so that it outlives the probes and still holds the calls they made while being
// destroyed.
std::vector<std::string> g_calls;

class Probe : public Behaviour {
 public:
  explicit Probe(std::string tag) : tag_(std::move(tag)) {}
  Node* foundSibling = nullptr;

 protected:
  void OnCreate() override {
    g_calls.push_back(tag_ + ".create");
    // "Later" is added to the scene after the probe's node, so finding it shows that the whole
    // scene was built before this call.
    foundSibling = node().parent() ? node().parent()->Find("Later") : nullptr;
  }
  void OnEnable() override { g_calls.push_back(tag_ + ".enable"); }
  void Start() override { g_calls.push_back(tag_ + ".start"); }
  void OnDisable() override { g_calls.push_back(tag_ + ".disable"); }
  void OnDestroy() override { g_calls.push_back(tag_ + ".destroy"); }

 private:
  std::string tag_;
};

struct TreeTest : ::testing::Test {
  // Members are built before this body runs, so the list is cleared after the engine is set up and
  // each test starts with it empty.
  TreeTest() { g_calls.clear(); }
  test::TestEngine t;
};

TEST_F(TreeTest, FindsByChildPathAndByPathSuffix) {
  Node& menu = t.Root().AddChild("MainMenu");
  Node& frame = menu.AddChild("MainFrame");
  Node& list = frame.AddChild("LeaderboardList");
  frame.SetActive(false);  // inactive nodes are found too
  Node& other = t.Root().AddChild("Other").AddChild("LeaderboardList");

  EXPECT_EQ(t.Root().Find("MainMenu/MainFrame/LeaderboardList"), &list);
  EXPECT_EQ(menu.Find("MainFrame/LeaderboardList"), &list);
  EXPECT_EQ(t.Root().Find("**/MainFrame/LeaderboardList"), &list);
  EXPECT_EQ(t.Root().Find("**/Other/LeaderboardList"), &other);
  EXPECT_EQ(t.Root().Find("MainMenu/Missing"), nullptr);
  EXPECT_EQ(t.Root().Find("**/Missing/LeaderboardList"), nullptr);
}

TEST_F(TreeTest, SceneBuildCreatesEverythingBeforeAnyBehaviourRuns) {
  Scenes::Register("a", [](Node& root) {
    Node& s = root.AddChild("A");
    s.AddChild("First").AddComponent<Probe>("first");
    s.AddChild("Later");
  });
  Scenes::Load("a");
  t.Step();
  auto* probe = t.Root().Find("A/First")->GetComponent<Probe>();
  EXPECT_NE(probe->foundSibling, nullptr);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"first.create", "first.enable"}));
  t.Step();
  EXPECT_EQ(g_calls.back(), "first.start");
}

TEST_F(TreeTest, SceneChangeDestroysOldSceneButNotPersistentNodes) {
  Scenes::Register("a", [](Node& root) { root.AddChild("A").AddComponent<Probe>("a"); });
  Scenes::Register("b", [](Node& root) { root.AddChild("B").AddComponent<Probe>("b"); });
  Node& keep = t.Root().AddChild("Music");
  keep.AddComponent<Probe>("music");
  keep.SetPersistent(true);

  Scenes::Load("a");
  t.Step();
  g_calls.clear();
  Scenes::Load("b");
  t.Step();
  // The old scene still gets its Start in this frame. The change comes after that, and the old
  // scene is gone before the new one is created.
  EXPECT_EQ(g_calls, (std::vector<std::string>{"a.start", "a.disable", "a.destroy", "b.create", "b.enable"}));
  EXPECT_EQ(t.Root().Find("A"), nullptr);
  EXPECT_NE(t.Root().Find("B"), nullptr);
  EXPECT_NE(t.Root().Find("Music"), nullptr);
  EXPECT_EQ(Scenes::Active(), "b");
}

TEST_F(TreeTest, HidingAParentDisablesChildrenAndCreationWaitsForFirstActivation) {
  Node& parent = t.Root().AddChild("P");
  parent.SetActive(false);
  parent.AddChild("C").AddComponent<Probe>("c");
  EXPECT_TRUE(g_calls.empty());  // never active yet: not created
  parent.SetActive(true);
  parent.SetActive(false);
  // SetActive makes these calls at once. No "c.start" appears, since no frame has run.
  EXPECT_EQ(g_calls, (std::vector<std::string>{"c.create", "c.enable", "c.disable"}));
}

TEST_F(TreeTest, DestroyIsDeferredToTheEndOfTheFrameChildrenFirst) {
  Node& p = t.Root().AddChild("P");
  p.AddComponent<Probe>("p");
  p.AddChild("C").AddComponent<Probe>("c");
  g_calls.clear();
  p.Destroy();
  EXPECT_NE(t.Root().Find("P"), nullptr);
  t.Step();
  EXPECT_EQ(t.Root().Find("P"), nullptr);
  // A node marked for destruction still takes part in its last frame, hence the two starts. Each
  // node is then disabled and destroyed in one go before its parent's turn.
  EXPECT_EQ(g_calls, (std::vector<std::string>{"p.start", "c.start", "c.disable", "c.destroy",
                                               "p.disable", "p.destroy"}));
}

TEST_F(TreeTest, HandleOfADestroyedNodeResolvesToNothing) {
  Node& root = t.engine.Root();
  Node& old = root.AddChild("Old");
  auto& probe = old.AddComponent<Probe>("old");
  const NodeHandle handle = old.Handle();
  const Ref<Probe> ref(&probe);
  EXPECT_EQ(handle.Get(), &old);
  EXPECT_EQ(ref.Get(), &probe);
  old.Destroy();
  EXPECT_EQ(handle.Get(), &old);   // still there until the end of the frame
  // After this Step the references old and probe dangle, so only the handle and the Ref may still
  // be asked.
  t.Step();
  EXPECT_EQ(handle.Get(), nullptr);
  EXPECT_EQ(ref.Get(), nullptr);
  EXPECT_EQ(NodeHandle{}.Get(), nullptr);
}

TEST_F(TreeTest, HandleDoesNotResolveToALaterNodeAtTheSameAddress) {
  // A later node built exactly where an earlier one lived (as the board's refill does with the
  // memory of destroyed pieces) takes over its slot too, under a new generation.
  alignas(Node) unsigned char memory[sizeof(Node)];
  Node* first = new (memory) Node("First");
  const NodeHandle stale = first->Handle();
  // Ends the node's life without freeing the buffer, so the next placement new gets the same
  // address.
  first->~Node();
  Node* second = new (memory) Node("Second");
  EXPECT_EQ(static_cast<void*>(second), static_cast<void*>(first));
  EXPECT_EQ(second->Handle().slot(), stale.slot());
  // Address and slot are both equal here, so only the generation can tell the two nodes apart.
  EXPECT_EQ(stale.Get(), nullptr);
  EXPECT_EQ(second->Handle().Get(), second);
  second->~Node();
}

TEST_F(TreeTest, WorldTransformsComposeThroughScaledParents) {
  Node& world = t.Root().AddChild("World");
  world.SetLocalPosition({360, 640});
  world.SetLocalScale(Vec2{50, -50});  // world units, y up
  Node& piece = world.AddChild("Piece");
  piece.SetLocalPosition({1.6f, 2});
  piece.SetSize({1, 1});
  // 360 + 1.6 * 50 = 440 and 640 + 2 * -50 = 540. WorldToLocal undoes this: (540 - 640) / -50 = 2.
  EXPECT_EQ(piece.WorldPosition(), (Vec2{440, 540}));
  EXPECT_EQ(piece.WorldRect().w, 50);
  const Vec2 back = world.WorldToLocal({440, 540});
  EXPECT_FLOAT_EQ(back.x, 1.6f);
  EXPECT_FLOAT_EQ(back.y, 2);
}

TEST(EventTest, UnsubscribingInsideAHandlerIsSafe) {
  Event<int> e;
  std::vector<std::string> calls;
  Subscription second;
  // Captures second before it is connected and first before it is set, which works because the
  // handler runs only at Invoke. It drops its own subscription while running, and the third
  // handler must still get its turn.
  Subscription first = e.Connect([&](int v) {
    calls.push_back("first" + std::to_string(v));
    second.Reset();  // removes a later handler during the dispatch
    first.Reset();   // and itself
  });
  second = e.Connect([&](int v) { calls.push_back("second" + std::to_string(v)); });
  Subscription third = e.Connect([&](int v) { calls.push_back("third" + std::to_string(v)); });
  e.Invoke(1);
  e.Invoke(2);
  EXPECT_EQ(calls, (std::vector<std::string>{"first1", "third1", "third2"}));
}

TEST(EventTest, SubscriptionOutlivingItsEventIsHarmless) {
  Subscription s;
  {
    Event<> e;
    s = e.Connect([] {});
    EXPECT_EQ(e.Count(), 1u);
  }
  // The event is already gone, so this must not reach back into it.
  s.Reset();
}

}  // namespace

// A level replayed on a worker thread runs an engine of its own beside the program's: neither
// sees the other's clock, tree, scenes, random numbers, log lines or published objects.
TEST(EngineThreadTest, AnEngineOnAnotherThreadKeepsToItself) {
  test::TestEngine te;
  te.Root().AddChild("Main");
  const NodeHandle mainHandle = te.Root().Find("Main")->Handle();
  te.Frames(30);
  Scenes::Register("menu", [](Node&) {});
  Random::Seed(7);
  const int mainDraw = Random::Range(0, 1 << 30);
  Random::Seed(7);

  struct Seen {
    bool ownInstance = false, mainNode = false, menuScene = false;
    double now = 0;
    int draw = 0;
  } seen;
  std::thread worker([&] {
    Engine engine;
    seen.ownInstance = &Engine::Instance() == &engine;
    engine.Root().AddChild("Worker");
    for (int i = 0; i < 120; ++i) engine.Step(1.0 / 60.0);
    seen.now = Time::Now();
    seen.mainNode = Engine::Find("Main") != nullptr;
    seen.menuScene = Scenes::IsRegistered("menu");
    seen.draw = Random::Range(0, 1 << 30);
    Log::Write("worker: replayed");
  });
  worker.join();

  EXPECT_TRUE(seen.ownInstance);
  EXPECT_NEAR(seen.now, 2.0, 1e-9);
  EXPECT_FALSE(seen.mainNode);
  EXPECT_FALSE(seen.menuScene);
  EXPECT_EQ(&Engine::Instance(), &te.engine);
  EXPECT_NEAR(Time::Now(), 0.5, 1e-9);  // the worker's two seconds did not move this clock
  EXPECT_EQ(te.Root().Find("Worker"), nullptr);
  EXPECT_EQ(mainHandle.Get(), te.Root().Find("Main"));
  EXPECT_TRUE(Scenes::IsRegistered("menu"));
  EXPECT_EQ(Random::Range(0, 1 << 30), mainDraw);  // the worker drew from its own sequence
  EXPECT_FALSE(te.log.Contains("worker: replayed"));
}
