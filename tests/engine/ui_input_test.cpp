// Pointer routing, hit testing and the interactive controls, driven through kelvra::Input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Input.h"
#include "engine/ui/Button.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/ScrollList.h"
#include "engine/ui/Toggle.h"
#include "support/TestEngine.h"

namespace kelvra {
namespace {

using test::TestEngine;

// Queues synthetic pointer, wheel, text and key events, steps a TestEngine and compares the
// widgets' state and callbacks with what a player should see. The small helpers build targets and
// turn a gesture into separate steps, so press, slide and release reach the event system one after
// another. Hit tests ask EventSystem::TopHitAt directly and need no step. The masking and
// placeholder test draws into RecordingRenderer instead of a screen, and the scrolling tests share
// ListFixture, whose rows count their clicks.
Image& Box(Node& parent, const std::string& name, Vec2 center, Vec2 size, bool raycast = true) {
  Node& n = parent.AddChild(name);
  n.SetLocalPosition(center);
  n.SetSize(size);
  auto& img = n.AddComponent<Image>();
  img.raycastTarget = raycast;
  return img;
}

// The button goes on the same node as the graphic, and Box leaves that graphic a raycast target,
// which is what lets a press find the button. Tests can get the graphic back with
// GetComponent<Image>() on the button's node.
Button& MakeButton(Node& parent, const std::string& name, Vec2 center, Vec2 size = {200, 100}) {
  Image& img = Box(parent, name, center, size);
  return img.node().AddComponent<Button>();
}

// Taken from the world rectangle, so it also works for nodes that a parent places, such as list
// rows. Read it after the layout has run, or the tap goes to the old position.
Vec2 Center(const Node& n) { return n.WorldRect().Center(); }

void Press(TestEngine& t, Vec2 p) {
  Input::PushPointerDown(p);
  t.Step();
}
void MoveTo(TestEngine& t, Vec2 p) {
  Input::PushPointerMove(p);
  t.Step();
}
void Release(TestEngine& t, Vec2 p) {
  Input::PushPointerUp(p);
  t.Step();
}
void Tap(TestEngine& t, Vec2 p) {
  Press(t, p);
  Release(t, p);
}

TEST(EventSystemTest, ClickOnlyWhenReleasedOverThePressedButton) {
  struct Case {
    const char* name;
    Vec2 press, release;
    bool interactable;
    int clicksA, clicksB;
  };
  // With the default 200 x 100 size, A covers x 100 to 300 and y 250 to 350, and B covers x 400 to
  // 600. The slide of (60, 30) ends at (260, 330), still on A, while the empty point is clear of
  // both.
  const Vec2 a{200, 300}, b{500, 300}, empty{360, 900};
  const Case cases[] = {
      {"press and release on A", a, a, true, 1, 0},
      {"release after sliding within A", a, a + Vec2{60, 30}, true, 1, 0},
      {"press on A, release outside", a, empty, true, 0, 0},
      {"press outside, release on A", empty, a, true, 0, 0},
      {"press on A, release on B", a, b, true, 0, 0},
      {"A not interactable", a, a, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestEngine t;
    Button& btnA = MakeButton(t.Root(), "A", a);
    Button& btnB = MakeButton(t.Root(), "B", b);
    btnA.interactable = c.interactable;
    int clicksA = 0, clicksB = 0;
    btnA.onClick.ConnectForever([&] { ++clicksA; });
    btnB.onClick.ConnectForever([&] { ++clicksB; });
    t.Step();
    Press(t, c.press);
    // The slide is a step of its own before the release, so in the A to B case the pointer is
    // already over B when it goes up. B must still stay silent, because the press did not land on
    // it.
    MoveTo(t, c.release);
    Release(t, c.release);
    EXPECT_EQ(clicksA, c.clicksA);
    EXPECT_EQ(clicksB, c.clicksB);
  }
}

TEST(EventSystemTest, PressedButtonShrinksAndComesBack) {
  TestEngine t;
  Button& btn = MakeButton(t.Root(), "A", {200, 300});
  Image& img = *btn.node().GetComponent<Image>();
  // Read before the press, so the test holds for whatever tint the button applies and also checks
  // that the original colour is restored.
  const Color base = img.color();
  Press(t, {200, 300});
  EXPECT_TRUE(btn.pressed());
  EXPECT_LT(btn.node().localScale().x, 1.0f);
  EXPECT_NE(img.color(), base);
  // This point is far outside the button: the pressed look has to go away on release even when no
  // click results.
  Release(t, {600, 1200});
  EXPECT_FALSE(btn.pressed());
  // An exact comparison after a single step: the scale must return to precisely 1, not drift
  // towards it.
  EXPECT_EQ(btn.node().localScale(), (Vec2{1, 1}));
  EXPECT_EQ(img.color(), base);
}

TEST(EventSystemTest, TopMostRaycastTargetWins) {
  TestEngine t;
  Node& root = t.Root();
  const Vec2 p{360, 640};
  Box(root, "Back", p, {400, 400});
  Image& front = Box(root, "Front", p, {200, 200});
  EXPECT_EQ(EventSystem::TopHitAt(p), &front.node()) << "later sibling draws on top";
  // Back reaches 200 pixels from p to each side and Front only 100, so a point 150 to the right is
  // on Back alone.
  EXPECT_EQ(EventSystem::TopHitAt(p + Vec2{150, 0})->name(), "Back");

  // The empty local position puts the child at Back's centre, which is p, so Front covers it
  // completely.
  Image& child = Box(root.Get("Back"), "Child", {}, {50, 50});
  EXPECT_EQ(EventSystem::TopHitAt(p), &front.node()) << "a child of an earlier sibling stays below";
  // The order is set on Back, yet its child is what gets hit: the child moves up together with its
  // parent and still lies above it.
  root.Get("Back").SetSortingOrder(10);
  EXPECT_EQ(EventSystem::TopHitAt(p), &child.node()) << "a higher sorting order covers tree order";
}

TEST(EventSystemTest, HiddenAndNonTargetGraphicsAreIgnored) {
  const Vec2 p{360, 640};
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas capture nothing. Each one receives
    // the Top image and may reach its node or parent from there.
    void (*hide)(Image&);
    const char* expected;  // nullptr: nothing is hit
  };
  const Case ignored[] = {
      {"inactive node", [](Image& i) { i.node().SetActive(false); }, "Under"},
      {"not a raycast target", [](Image& i) { i.raycastTarget = false; }, "Under"},
      {"disabled graphic", [](Image& i) { i.SetEnabled(false); }, "Under"},
      {"inactive parent", [](Image& i) { i.node().parent()->SetActive(false); }, nullptr},
  };
  for (const Case& c : ignored) {
    SCOPED_TRACE(c.name);
    TestEngine e;
    // Both boxes hang under one holder so that the inactive parent case removes Under as well as
    // Top. That is why it expects no hit, while the other cases fall through to Under.
    Node& holder = e.Root().AddChild("Holder");
    Box(holder, "Under", p, {300, 300});
    Image& top = Box(holder, "Top", p, {300, 300});
    c.hide(top);
    Node* hit = EventSystem::TopHitAt(p);
    if (!c.expected) {
      EXPECT_EQ(hit, nullptr);
    } else {
      // ASSERT leaves the test here on a null hit, before the next line dereferences it.
      ASSERT_NE(hit, nullptr);
      EXPECT_EQ(hit->name(), c.expected);
    }
  }
}

TEST(EventSystemTest, InterfaceLayersComeBeforeTheBoard) {
  TestEngine t;
  const Vec2 p{360, 640};
  Node& board = t.Root().AddChild("Board");
  // The layer is set on the board only, and the piece below it is still treated as belonging to
  // it: OverUi stays false over the piece, and the "Item" query further down finds it.
  board.SetLayer("Item");
  board.SetSortingOrder(50);  // drawn above the window, still the window takes the touch
  Image& piece = Box(board, "Piece", p, {80, 80});
  EXPECT_FALSE(EventSystem::OverUi(p));
  EXPECT_EQ(EventSystem::TopHitAt(p), &piece.node());

  Image& window = Box(t.Root(), "Window", p, {500, 500});
  EXPECT_TRUE(EventSystem::OverUi(p));
  EXPECT_EQ(EventSystem::TopHitAt(p), &window.node());
  // Naming a layer restricts the hit test to it, so the piece is found although the window covers
  // it.
  EXPECT_EQ(EventSystem::TopHitAt(p, "Item"), &piece.node());
  Input::PushPointerDown(p);
  t.Step();
  // Unlike OverUi this takes no point and goes by the tracked pointer, which is why a press is
  // pushed and stepped first.
  EXPECT_TRUE(EventSystem::PointerOverUi());
}

TEST(InputFieldTest, TypingEditingMaskingAndFocus) {
  TestEngine t;
  Node& root = t.Root();
  Node& userNode = root.AddChild("User");
  userNode.SetLocalPosition({360, 300});
  userNode.SetSize({500, 90});
  auto& user = userNode.AddComponent<InputField>();
  // The limit counts characters, not bytes: "héllo wö" is 8 characters but 10 bytes in UTF-8, and
  // it just fits.
  user.characterLimit = 8;
  Node& passNode = root.AddChild("Password");
  passNode.SetLocalPosition({360, 450});
  passNode.SetSize({500, 90});
  auto& pass = passNode.AddComponent<InputField>();
  pass.password = true;

  std::vector<std::string> changes, ended;
  user.onValueChanged.ConnectForever([&](const std::string& s) { changes.push_back(s); });
  user.onEndEdit.ConnectForever([&](const std::string& s) { ended.push_back(s); });

  Input::PushText("ignored");  // nobody has the focus yet
  t.Step();
  EXPECT_EQ(user.text(), "");

  Tap(t, Center(userNode));
  ASSERT_TRUE(user.isFocused());
  Input::PushText("héllo");
  t.Step();
  EXPECT_EQ(user.text(), "héllo");
  Input::PushKey(Key::Backspace);
  t.Step();
  EXPECT_EQ(user.text(), "héll") << "Backspace removes one character";
  Input::PushText("o\n wörld");  // control characters are dropped, the limit cuts the rest
  t.Step();
  // Four characters were left, so there is room for four more. Without the line break the input is
  // "o wörld", of which "o wö" is kept.
  EXPECT_EQ(user.text(), "héllo wö");
  EXPECT_EQ(InputField::CharCount(user.text()), 8u);
  // Each accepted push or key gives one notification with the whole text, not one per character,
  // and the text typed without focus gives none.
  EXPECT_EQ(changes, (std::vector<std::string>{"héllo", "héll", "héllo wö"}));

  Input::PushKey(Key::Tab);
  t.Step();
  EXPECT_TRUE(pass.isFocused());
  // Leaving the field with Tab counts as the end of the edit and is reported once, with the final
  // text.
  EXPECT_EQ(ended, (std::vector<std::string>{"héllo wö"}));
  Input::PushText("sécret");
  t.Step();
  EXPECT_EQ(pass.text(), "sécret");
  // One star per character: "sécret" has 6 characters in 7 bytes, so a mask built from the byte
  // length would show one star too many.
  EXPECT_EQ(pass.displayText(), "******");
  Input::PushKey(Key::Return);
  t.Step();
  // Return drops the focus altogether, where Tab handed it to the other field.
  EXPECT_EQ(EventSystem::Focused(), nullptr);
  Input::PushText("x");
  t.Step();
  EXPECT_EQ(pass.text(), "sécret") << "typing after Return goes nowhere";

  Tap(t, Center(userNode));
  Tap(t, {360, 1100});  // a tap elsewhere ends the edit
  EXPECT_FALSE(user.isFocused());
  EXPECT_EQ(ended.back(), "héllo wö");
  // The limit holds for text set from code as well as for typing, and here the field has no focus.
  user.SetText("a very long text");
  EXPECT_EQ(user.text(), "a very l");
}

// Records the texts drawn; every character is 10 pixels wide.
struct RecordingRenderer : Renderer {
  std::vector<std::string> texts;
  // The caret is the only filled rectangle expected from a field, so this count is 1 with a
  // visible caret and 0 without.
  int rects = 0;
  TextureId CreateTexture(int, int, const std::uint8_t*) override { return 1; }
  void DestroyTexture(TextureId) override {}
  Vec2 TextureSize(TextureId) const override { return {1, 1}; }
  void BeginFrame(Color) override {}
  void DrawTexture(TextureId, const Rect&, Color, float) override {}
  void FillRect(const Rect&, Color) override { ++rects; }
  void DrawLine(Vec2, Vec2, float, Color) override {}
  void DrawText(std::string_view utf8, const Rect&, const TextStyle&) override { texts.emplace_back(utf8); }
  Vec2 MeasureText(std::string_view utf8, const TextStyle&) override {
    // The width follows the character count, so accented letters measure the same as plain ones
    // and the expected cut can be worked out by hand.
    return {10.0f * InputField::CharCount(std::string(utf8)), 20};
  }
  void SetClip(const Rect*) override {}
  void EndFrame() override {}
  bool SaveScreenshot(const std::string&) override { return false; }
};

TEST(InputFieldTest, DrawsMaskedTextPlaceholderOrTheEndOfLongText) {
  struct Case {
    const char* name;
    std::string text;
    bool password, focused;
    // An empty list means that no text may be drawn at all: focus removes the placeholder even
    // before anything is typed.
    std::vector<std::string> drawn;
    bool caret;
  };
  const Case cases[] = {
      {"placeholder while empty", "", false, false, {"Your name"}, false},
      {"focused and empty: only the caret", "", false, true, {}, true},
      {"password", "abc", true, false, {"***"}, false},
      {"long text shows its end", "abcdefghijkl", false, true, {"ghijkl"}, true},  // 60 px of room
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestEngine t;
    Node& n = t.Root().AddChild("Field");
    n.SetSize({100, 60});
    auto& field = n.AddComponent<InputField>();
    field.placeholder = "Your name";
    field.password = c.password;
    field.SetText(c.text);
    // The caret starts its blink in the visible phase, so drawing straight after Focus shows it
    // without any time passing.
    if (c.focused) field.Focus();
    RecordingRenderer r;
    // Draw is called by hand with a context built here, so the recorder sees this field's calls
    // and nothing else from the scene.
    field.Draw(r, DrawContext{n.WorldRect(), {}, {1, 1}, 0, 1});
    EXPECT_EQ(r.texts, c.drawn);
    EXPECT_EQ(r.rects, c.caret ? 1 : 0);
  }
}

TEST(InputFieldTest, CaretBlinksOnRealTimeWhileFocused) {
  TestEngine t;
  Node& n = t.Root().AddChild("Field");
  n.SetLocalPosition({360, 300});
  n.SetSize({500, 90});
  auto& field = n.AddComponent<InputField>();
  field.Focus();
  // Game time stands still from here on, so any blinking below can only come from real time.
  Time::SetScale(0);
  EXPECT_TRUE(field.caretVisible());
  // The extra 0.05 s moves the check clear of the moment of change. The second wait is exactly one
  // period, so it keeps that distance.
  t.RunFor(InputField::kCaretBlinkSec + 0.05);
  EXPECT_FALSE(field.caretVisible());
  t.RunFor(InputField::kCaretBlinkSec);
  EXPECT_TRUE(field.caretVisible());
  // The caret is in its visible phase at this point, so its disappearance is due to the lost focus
  // and not to the blink.
  field.EndEdit();
  EXPECT_FALSE(field.caretVisible());
}

TEST(ToggleTest, GroupKeepsOneOn) {
  TestEngine t;
  Node& groupNode = t.Root().AddChild("Group");
  auto& group = groupNode.AddComponent<ToggleGroup>();
  std::vector<Toggle*> toggles;
  std::vector<std::string> events;
  for (int i = 0; i < 3; ++i) {
    // Centres at x 160, 360 and 560 with a width of 150 leave 50 pixels between neighbours, so
    // each tap reaches exactly one toggle.
    Image& img = Box(groupNode, "T" + std::to_string(i), {160.0f + 200 * i, 400}, {150, 100});
    auto& toggle = img.node().AddComponent<Toggle>();
    toggle.SetGroup(&group);
    toggle.onValueChanged.ConnectForever(
        [&events, i](bool on) { events.push_back(std::to_string(i) + (on ? "+" : "-")); });
    toggles.push_back(&toggle);
  }
  Tap(t, Center(toggles[0]->node()));
  Tap(t, Center(toggles[2]->node()));
  Tap(t, Center(toggles[2]->node()));  // the one that is on stays on
  // The toggle that goes off reports before the one that comes on, and the repeated tap on the
  // active toggle adds no event.
  EXPECT_EQ(events, (std::vector<std::string>{"0+", "0-", "2+"}));
  EXPECT_EQ(group.ActiveToggle(), toggles[2]);
  // With this flag a tap on the active toggle may switch it off, leaving the group with none on.
  group.allowSwitchOff = true;
  Tap(t, Center(toggles[2]->node()));
  EXPECT_EQ(group.ActiveToggle(), nullptr);
}

// The engine owns the nodes; list and buttons are plain pointers into its scene, valid as long as
// t lives. The click handlers capture this, so a fixture must stay where it was built and not be
// copied or moved.
struct ListFixture {
  TestEngine t;
  ScrollList* list = nullptr;
  std::vector<Button*> buttons;
  int clicks = 0;
  // A 400-pixel viewport with ten 100-pixel rows and 10-pixel gaps and padding.
  explicit ListFixture(int rows = 10) {
    list = &ScrollList::Create(t.Root(), "List", {360, 640}, {600, 400});
    list->spacingPx = list->paddingTopPx = list->paddingBottomPx = 10;
    for (int i = 0; i < rows; ++i) {
      Node& row = list->AddItem("Row" + std::to_string(i), {560, 100});
      row.AddComponent<Image>().raycastTarget = true;
      auto& b = row.AddComponent<Button>();
      b.onClick.ConnectForever([this] { ++clicks; });
      buttons.push_back(&b);
    }
    // A step passes before any test reads the rows' positions or the content height.
    t.Step();
  }
  void Drag(Vec2 from, Vec2 to, int steps = 10) {
    Press(t, from);
    // Counting from 1 makes the last move land exactly on the target, and the cast keeps the
    // division from truncating to 0. Fewer steps over the same distance mean a faster finger.
    for (int i = 1; i <= steps; ++i) MoveTo(t, Vec2::Lerp(from, to, static_cast<float>(i) / steps));
    Release(t, to);
  }
};

TEST(ScrollListTest, OffsetStaysWithinTheContent) {
  ListFixture f;
  // Comes to 1110 pixels, so with the 400-pixel view the largest offset is 710.
  const float content = 10 + 10 * 100 + 9 * 10 + 10;
  EXPECT_FLOAT_EQ(f.list->contentHeight(), content);
  EXPECT_FLOAT_EQ(f.list->MaxScroll(), content - 400);

  struct Case {
    const char* name;
    float set, expected;
  };
  const Case cases[] = {{"inside", 250, 250}, {"past the end", 5000, content - 400}, {"before the top", -50, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    f.list->SetScrollOffset(c.set);
    EXPECT_FLOAT_EQ(f.list->scrollOffset(), c.expected);
  }

  f.list->ScrollToTop();
  f.Drag({360, 800}, {360, 200});  // a long fling up
  EXPECT_EQ(f.clicks, 0) << "a drag that starts on a row does not click it";
  // The finger travels 600 of the 710 pixels, so the remainder has to come from the glide, which
  // must stop at the limit.
  f.t.RunFor(3);
  EXPECT_FLOAT_EQ(f.list->scrollOffset(), f.list->MaxScroll());
  // Only 300 pixels are dragged back from an offset of 710. The glide has to cover the rest and
  // end at exactly 0.
  f.Drag({360, 500}, {360, 800});
  f.t.RunFor(3);
  EXPECT_FLOAT_EQ(f.list->scrollOffset(), 0);

  EventSystem::PushWheel({360, 640}, 2);
  f.t.Step();
  EXPECT_FLOAT_EQ(f.list->scrollOffset(), 2 * EventSystem::kWheelNotchPx);
  EventSystem::PushWheel({360, 640}, 100);
  f.t.Step();
  EXPECT_FLOAT_EQ(f.list->scrollOffset(), f.list->MaxScroll());
  // The view spans y 440 to 840, so y 100 is outside it. Had the list taken these notches, the
  // offset would have left the maximum.
  EventSystem::PushWheel({360, 100}, -100);  // not over the list
  f.t.Step();
  EXPECT_FLOAT_EQ(f.list->scrollOffset(), f.list->MaxScroll());
}

TEST(ScrollListTest, ShortContentDoesNotScroll) {
  ListFixture shortList(2);
  // Two rows need 10 + 200 + 10 + 10 = 230 pixels of the 400, so this drag has nothing to reveal.
  shortList.Drag({360, 600}, {360, 450});
  shortList.t.RunFor(1);
  EXPECT_FLOAT_EQ(shortList.list->scrollOffset(), 0) << "content shorter than the view does not move";
}

TEST(ScrollListTest, InertiaGlidesAfterReleaseAndStops) {
  ListFixture f;
  // A 100-pixel drag ends far from the 710-pixel limit, which leaves room for the glide to show.
  f.Drag({360, 700}, {360, 600}, 4);
  const float atRelease = f.list->scrollOffset();
  EXPECT_GT(f.list->velocity(), 0);
  f.t.RunFor(0.2);
  EXPECT_GT(f.list->scrollOffset(), atRelease);
  f.t.RunFor(5);
  // Compared exactly: the speed must reach zero and not just become tiny, or the offset would keep
  // creeping in the check that follows.
  EXPECT_EQ(f.list->velocity(), 0);
  const float rest = f.list->scrollOffset();
  f.t.RunFor(1);
  EXPECT_EQ(f.list->scrollOffset(), rest);
}

TEST(ScrollListTest, RowsOutsideTheViewTakeNoTouches) {
  ListFixture f;
  // Row 5 lies below the 400-pixel view at the top of the list.
  Node& row5 = f.buttons[5]->node();
  const Vec2 below = Center(row5);
  // Row 5 starts at 440 + 10 + 5 * 110 = 1000, so its centre is at y 1050, below the view's edge
  // at 840. The assertion makes sure that the missing hit is caused by clipping.
  ASSERT_GT(below.y, 640 + 200);
  EXPECT_EQ(EventSystem::TopHitAt(below), nullptr);
  Tap(f.t, below);
  EXPECT_EQ(f.clicks, 0);
  // The counterpart: a row inside the view still takes its tap, so clipping does not block
  // everything.
  Tap(f.t, Center(f.buttons[0]->node()));
  EXPECT_EQ(f.clicks, 1);
  f.list->node().AddChild("Scrollbar");  // added later: still inside the clipping
  f.t.Step();
  // The clip end has to be the last child again after the step, otherwise a node added later would
  // be drawn outside the clipping.
  EXPECT_NE(f.list->node().Child(f.list->node().ChildCount() - 1)->GetComponent<RectClipEnd>(), nullptr);
  f.buttons[3]->node().SetActive(false);  // hidden rows take no room
  f.t.Step();
  // The hidden row gives up its gap too: nine rows and eight gaps make 1000 pixels.
  EXPECT_FLOAT_EQ(f.list->contentHeight(), 10 + 9 * 100 + 8 * 10 + 10);
}

}  // namespace
}  // namespace kelvra
