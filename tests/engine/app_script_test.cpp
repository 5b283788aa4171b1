#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/app/ScriptPlayer.h"
#include "engine/core/Behaviour.h"
#include "engine/core/Input.h"
#include "engine/core/Time.h"
#include "engine/gfx/TextSource.h"
#include "support/TestEngine.h"

using namespace kelvra;

namespace {

// What the pointer did, frame by frame, as game code sees it.
struct PointerLog : Behaviour {
  struct Entry {
    std::uint64_t frame;
    char what;  // 'd' down, 'm' held and moved, 'u' up, 'k' Escape
    Vec2 pos;
  };
  std::vector<Entry> entries;
  // Holds the previous frame's position, so a held pointer that stays put adds no entry. A plain
  // tap therefore logs just 'd' and 'u'.
  Vec2 last{-1, -1};
  void Update() override {
    const auto f = Time::Frame();
    if (Input::PointerDown()) entries.push_back({f, 'd', Input::PointerPosition()});
    else if (Input::PointerHeld() && !(Input::PointerPosition() == last)) entries.push_back({f, 'm', Input::PointerPosition()});
    // Not chained to the branches above: a frame that logs a press or a move can log the release
    // as well.
    if (Input::PointerUp()) entries.push_back({f, 'u', Input::PointerPosition()});
    if (Input::KeyDown(Key::Escape)) entries.push_back({f, 'k', {}});
    last = Input::PointerPosition();
  }
};

// A minimal input field: a press inside focuses it, typed text is appended while focused.
struct Field : Behaviour, TextSource {
  std::string value;
  bool focused = false;
  void Update() override {
    // Focus changes only on a press, and a press outside the rectangle clears it. This must run
    // before the append below, so that text arriving in the same frame as the press already
    // counts.
    if (Input::PointerDown()) focused = node().WorldRect().Contains(Input::PointerPosition());
    if (focused) value += Input::Text();
  }
  std::string CurrentText() const override { return value; }
};

// Hides a target when released over its own rectangle (like a close button).
struct Closer : Behaviour {
  Node* target = nullptr;
  void Update() override {
    if (Input::PointerUp() && node().WorldRect().Contains(Input::PointerPosition())) target->SetActive(false);
  }
};

struct Label : Behaviour, TextSource {
  std::string text;
  explicit Label(std::string t) : text(std::move(t)) {}
  std::string CurrentText() const override { return text; }
};

// Shows its node's first child after a delay of game time.
struct ShowLater : Behaviour {
  double delaySec = 0;
  // The delay is read here once and copied into the routine, so it has to be set on the component
  // before Start runs.
  void Start() override { StartRoutine(Show(this, delaySec)); }
  static Routine Show(ShowLater* self, double delaySec) {
    co_await WaitSeconds(delaySec);
    // Child 0 must exist by the time the delay has passed; it is looked up now, not when the
    // routine starts.
    self->node().Child(0)->SetActive(true);
  }
};

struct ScriptTest : ::testing::Test {
  test::TestEngine t;
  // Declared after the engine, so it is destroyed before the engine it was attached to.
  ScriptPlayer player;
  // This pointer and the log below do not own anything; both refer into the engine's node tree.
  Node* scene = nullptr;
  PointerLog* log = nullptr;

  ScriptTest() {
    scene = &t.Root().AddChild("Scene");
    log = &scene->AddComponent<PointerLog>();
    Node& panel = scene->AddChild("Panel");
    panel.SetLocalPosition({360, 640});
    panel.SetLocalScale({2, 2});
    panel.SetSize({300, 200});
    Node& ok = panel.AddChild("Ok");
    ok.SetLocalPosition({50, 40});
    ok.SetSize({60, 30});
    // The target is the button's own parent, so a release over Ok hides Ok along with the panel.
    ok.AddComponent<Closer>().target = &panel;
    Node& field = scene->AddChild("Form").AddChild("Name");
    field.SetLocalPosition({100, 100});
    field.SetSize({200, 50});
    field.AddComponent<Field>();
    scene->AddChild("Title").AddChild("Caption").AddComponent<Label>("Hello, player");
  }

  // Plays text to its end on the virtual clock.
  ScriptPlayer::Status Play(const std::string& text, double maxSec = 30) {
    // An EXPECT rather than an ASSERT, because ASSERT cannot be used in a function that returns a
    // value. A script that fails to load is thus reported, and the run still goes on.
    EXPECT_TRUE(player.Load(text, "test.txt")) << player.failure();
    player.Attach(t.engine);
    // The limit keeps a script that never finishes from hanging the test; the status returned is
    // then whatever the player has at that moment.
    t.RunUntil([&] { return player.Finished(); }, maxSec);
    return player.status();
  }
};

TEST(ScriptParse, MalformedLinesAreRejectedWithTheirLineNumber) {
  struct Case {
    const char* script;
    int line;
    const char* message;
  };
  const Case cases[] = {
      {"frames x", 1, "expects: frames N"},
      {"# comment\n\nwait -1", 3, "expects: wait SECONDS"},
      {"tap", 1, "expects: tap PATH"},
      {"key Esc", 1, "expects: key NAME"},
      {"frames 1\ndrag 1,2", 2, "expects: drag"},
      {"drag 1,2 3;4", 1, "not a point: \"3;4\""},
      {"until-shown **/A", 1, "expects: until-shown PATH SECONDS"},
      {"expect-text A", 1, "expects: expect-text PATH TEXT"},
      {"quit now", 1, "expects: quit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    // A fresh player for each case, so no status or message is left over from the one before.
    ScriptPlayer p;
    EXPECT_FALSE(p.Load(c.script, "s.txt"));
    EXPECT_EQ(p.status(), ScriptPlayer::Status::Failed);
    EXPECT_EQ(p.currentLine(), c.line);
    EXPECT_NE(p.failure().find("s.txt:" + std::to_string(c.line) + ":"), std::string::npos) << p.failure();
    EXPECT_NE(p.failure().find(c.message), std::string::npos) << p.failure();
  }
  EXPECT_EQ(ScriptPlayer::ParsePoint(" 12.5 , -3 "), Vec2(12.5f, -3));
  EXPECT_FALSE(ScriptPlayer::ParsePoint("12"));
}

TEST_F(ScriptTest, TapPressesAndReleasesAtTheCentreOfTheWorldRectangle) {
  // Ok sits at (50, 40) under a parent at (360, 640) scaled by 2: centre (460, 720).
  EXPECT_EQ(Play("tap Scene/Panel/Ok\nexpect-hidden Scene/Panel\n"), ScriptPlayer::Status::Passed) << player.failure();
  // Stops the test here on a wrong count, since the checks below index into the log.
  ASSERT_EQ(log->entries.size(), 2u);
  EXPECT_EQ(log->entries[0].what, 'd');
  EXPECT_EQ(log->entries[1].what, 'u');
  EXPECT_EQ(log->entries[1].frame, log->entries[0].frame + 1);  // released the frame after the press
  EXPECT_EQ(log->entries[0].pos, Vec2(460, 720));
}

// Slides its node down by `step` each frame for `frames` frames (a window swelling in).
struct Slide : Behaviour {
  float step = 0;
  int frames = 0;
  void Update() override {
    if (frames-- > 0) node().SetLocalPosition(node().localPosition() + Vec2{0, step});
  }
};

// A tap aimed while its button still moves lands once the button has come to rest, whatever the
// frames' length; one that never rests is tapped where it is after a while.
TEST_F(ScriptTest, TapWaitsForItsNodeToComeToRest) {
  Node& ok = *scene->Find("Panel/Ok");
  auto& slide = ok.AddComponent<Slide>();
  slide.step = 40;  // in the panel's units: 80 pixels a frame, more than the button's height
  slide.frames = 10;
  EXPECT_EQ(Play("tap **/Panel/Ok\nexpect-hidden Scene/Panel\n"), ScriptPlayer::Status::Passed) << player.failure();
  ASSERT_EQ(log->entries.size(), 2u);
  EXPECT_EQ(log->entries[0].pos, Vec2(460, 720 + 10 * 80));

  scene->Find("Panel")->SetActive(true);
  log->entries.clear();
  slide.frames = 100000;  // never at rest
  const auto start = Time::Frame();
  EXPECT_EQ(Play("tap **/Panel/Ok\n"), ScriptPlayer::Status::Passed) << player.failure();
  ASSERT_EQ(log->entries.size(), 2u);
  EXPECT_LE(log->entries[0].frame - start, 130u);
}

TEST_F(ScriptTest, ExpectationsFindNodesByChildPathOrAnywhere) {
  EXPECT_EQ(Play("expect-shown **/Panel/Ok\n"
                 "expect-shown Scene/Form/Name\n"
                 "expect-hidden **/Nowhere\n"
                 "expect-hidden Scene/Ok\n"          // a child path does not search below
                 "expect-text **/Title Hello\n"             // text below the node counts too
                 "expect-text **/Title/Caption player\n"),
            ScriptPlayer::Status::Passed)
      << player.failure();
}

// The text argument runs to the end of the line, so the space in the name is kept. The field
// accepts it only because the command presses inside its rectangle first.
TEST_F(ScriptTest, TypeFocusesTheFieldThenTypes) {
  EXPECT_EQ(Play("type **/Form/Name Ada Lovelace\nexpect-text **/Name Ada Lovelace\n"), ScriptPlayer::Status::Passed)
      << player.failure();
  EXPECT_EQ(scene->Find("Form/Name")->GetComponent<Field>()->value, "Ada Lovelace");
}

TEST_F(ScriptTest, FailedExpectationReportsCommandLineAndWhatWasFound) {
  struct Case {
    const char* script;
    int line;
    const char* found;
  };
  const Case cases[] = {
      {"frames 2\n\nexpect-text **/Title Goodbye\nquit", 3, "expect-text **/Title Goodbye: found \"Hello, player\""},
      {"expect-shown **/Missing", 1, "no node matches **/Missing"},
      {"tap Scene/Panel/Ok\nframes 1\nexpect-shown Scene/Panel/Ok", 3, "hidden (/Root/Scene/Panel is inactive)"},
      {"expect-hidden **/Title", 1, "shown (/Root/Scene/Title)"},
      {"frames 1\nexpect-text Scene/Panel x", 2, "no text on or below /Root/Scene/Panel"},
      {"tap **/Nothing", 1, "no node matches **/Nothing"},
      {"frobnicate 1 2", 1, "unknown command \"frobnicate\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    // The case that taps Ok closes the panel, and the scene is shared by all cases, so the panel
    // is reopened before each one.
    scene->Find("Panel")->SetActive(true);
    EXPECT_EQ(Play(c.script), ScriptPlayer::Status::Failed);
    EXPECT_EQ(player.currentLine(), c.line);
    EXPECT_NE(player.failure().find("test.txt:" + std::to_string(c.line) + ": "), std::string::npos) << player.failure();
    EXPECT_NE(player.failure().find(c.found), std::string::npos) << player.failure();
  }
}

TEST_F(ScriptTest, WaitsRunOnTheProgramClock) {
  Node& host = scene->AddChild("Host");
  host.AddComponent<ShowLater>().delaySec = 3;
  host.AddChild("Late").SetActive(false);

  EXPECT_EQ(Play("until-shown **/Host/Late 5\nwait 1.5\n"), ScriptPlayer::Status::Passed) << player.failure();
  // The node appears after 3 s, which ends the first wait well before its 5 s limit, and 1.5 s
  // more gives 4.5 s. The tolerance allows three frames of 1/60 s.
  EXPECT_NEAR(Time::Unscaled(), 4.5, 3.0 / 60);

  host.Child(0)->SetActive(false);
  host.GetComponent<ShowLater>()->SetEnabled(false);  // stops its routine: never shown again
  // The clock runs on from the first script, so the timeout is measured from here.
  const double start = Time::Unscaled();
  EXPECT_EQ(Play("until-shown **/Host/Late 2"), ScriptPlayer::Status::Failed);
  EXPECT_NE(player.failure().find("still hidden"), std::string::npos) << player.failure();
  EXPECT_NEAR(Time::Unscaled() - start, 2, 2.0 / 60);
}

// A wait that can run out counts the program's frames, each at most a nominal frame, and none
// while the program waits elsewhere (a request in flight): slow frames and a slow server stretch
// it; `wait` keeps to the program clock.
TEST_F(ScriptTest, DeadlinesCountFramesAndNotTheTimeSpentWaitingElsewhere) {
  scene->AddChild("Never").SetActive(false);
  bool elsewhere = true;
  player.deadlineFrameSec = 1.0 / 60;
  player.waitingElsewhere = [&] { return elsewhere; };
  ASSERT_TRUE(player.Load("until-shown **/Never 1", "test.txt"));
  player.Attach(t.engine);
  t.RunFor(5);  // all of it waiting elsewhere
  EXPECT_EQ(player.status(), ScriptPlayer::Status::Running) << player.failure();
  elsewhere = false;
  t.Frames(50, 0.5);  // 25 s of slow frames count as 50 nominal ones
  EXPECT_EQ(player.status(), ScriptPlayer::Status::Running) << player.failure();
  t.Frames(12, 0.5);
  EXPECT_EQ(player.status(), ScriptPlayer::Status::Failed);
  EXPECT_NE(player.failure().find("still hidden"), std::string::npos) << player.failure();

  const double start = Time::Unscaled();
  EXPECT_EQ(Play("wait 3", 10), ScriptPlayer::Status::Passed) << player.failure();
  EXPECT_NEAR(Time::Unscaled() - start, 3, 2.0 / 60);
}

TEST_F(ScriptTest, DragKeyShotAndQuit) {
  std::vector<std::string> shots;
  // The return value tells the player whether the shot was written; false makes the command fail,
  // as the last script here relies on.
  player.onShot = [&](const std::string& path) {
    shots.push_back(path);
    return path != "bad.png";
  };
  // The final expectation would fail if it were reached, so a Quit status also shows that quit
  // ends the script at once. The shot path contains a space and must arrive as one piece.
  EXPECT_EQ(Play("drag 10,20 30,40 50,60\nkey Escape\nshot out/first shot.png\nquit\nexpect-shown **/Nowhere\n"),
            ScriptPlayer::Status::Quit)
      << player.failure();
  EXPECT_EQ(shots, std::vector<std::string>{"out/first shot.png"});
  std::string kinds;
  for (auto& e : log->entries) kinds += e.what;
  // Press at the first point, one move for each of the two further points, release at the last
  // one, then Escape. The release is therefore entry 3, at (50, 60).
  EXPECT_EQ(kinds, "dmmuk");
  EXPECT_EQ(log->entries.front().pos, Vec2(10, 20));
  EXPECT_EQ(log->entries[3].pos, Vec2(50, 60));

  EXPECT_EQ(Play("shot bad.png"), ScriptPlayer::Status::Failed);
  EXPECT_NE(player.failure().find("could not write bad.png"), std::string::npos);
}

TEST_F(ScriptTest, RegisteredCommandsQueueInputLikeBuiltIns) {
  // A board-style command: cells "C,R" on a 100-pixel grid become one drag.
  ScriptPlayer::RegisterCommand("chain", [](ScriptContext& ctx, const ScriptLine& line) {
    std::vector<Vec2> points;
    for (auto& a : line.args) {
      auto cell = ScriptPlayer::ParsePoint(a);
      // Returns before Drag is called, so a bad cell leaves no input queued, not even for the
      // valid cells before it.
      if (!cell) return ctx.Fail("not a cell: " + a);
      // Maps a cell to the middle of its square: "2,1" becomes (2 * 100 + 50, 1 * 100 + 50) =
      // (250, 150).
      points.push_back({cell->x * 100 + 50, cell->y * 100 + 50});
    }
    ctx.Drag(points);
  });
  EXPECT_EQ(Play("chain 0,0 1,1 2,1\n"), ScriptPlayer::Status::Passed) << player.failure();
  EXPECT_EQ(Play("chain 0,0 x\n"), ScriptPlayer::Status::Failed);
  EXPECT_NE(player.failure().find("not a cell: x"), std::string::npos);
  // Commands are registered on the class, not on one player, so this one would otherwise stay
  // available to later tests.
  ScriptPlayer::UnregisterCommand("chain");

  // Press, two moves and release from the first script; the failed second script must have added
  // nothing.
  ASSERT_EQ(log->entries.size(), 4u);
  EXPECT_EQ(log->entries[0].pos, Vec2(50, 50));
  EXPECT_EQ(log->entries[3].what, 'u');
  EXPECT_EQ(log->entries[3].pos, Vec2(250, 150));
}

}  // namespace
