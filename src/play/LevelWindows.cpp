#include "play/LevelWindows.h"

#include <functional>

#include "board/BoardEffects.h"
#include "board/LevelManager.h"
#include "common/Theme.h"
#include "engine/core/Node.h"
#include "engine/ui/Animation.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Layout.h"
#include "engine/ui/ParticleBurst.h"
#include "engine/ui/Text.h"
#include "play/AnimationManager.h"
#include "play/PreFailed.h"
#include "play/TournamentCompleteUI.h"

namespace KelvraMatch {

using kelvra::Node;
using kelvra::Rect;
using Style = Theme::ButtonStyle;

namespace {

constexpr const char* kStar = "\xE2\x98\x85";

// Makes the common frame of a window and returns its controller. The panel is 580 wide from x 70,
// which leaves 70 on each side of a 720-wide layout, and is centred on y 640: a height of 560
// gives y 360 to 920. Positions of children are relative to this panel, so changing the height
// moves the whole content. The window is left inactive, and callers fill it while it is hidden.
AnimationManager& MakeWindow(Node& parent, const std::string& name, const std::string& title, float height,
                             bool closeOnEscape = false) {
  Node& w = parent.AddChild(name);
  Theme::Dim(w);
  Node& panel = Theme::Panel(w, "Image", Rect{70, 640 - height / 2, 580, height});
  Theme::Title(panel, "Title", title, Rect{20, 24, 540, 80});
  auto& am = w.AddComponent<AnimationManager>();
  am.closeOnEscape = closeOnEscape;
  w.SetActive(false);
  return am;
}

// Works only for windows made by MakeWindow: the result of Find is dereferenced unchecked, so the
// panel must keep the name "Image".
Node& Panel(AnimationManager& am) { return *am.node().Find("Image"); }

// A button of a window: plays through the window's controller.
kelvra::Button& AddButton(Node& panel, const std::string& name, const std::string& label, Rect r, Style style,
                          std::function<void()> action) {
  auto& b = Theme::Button(panel, name, label, r, style);
  b.onClick.ConnectForever(std::move(action));
  return b;
}

// A coin price on a buy button: "Price" ends just before its coin, so a wider number does not run
// into the coin (a centred "12" touched it).
void CoinPrice(Node& button, const std::string& price) {
  Theme::Label(button, "Price", price, Rect{176, 8, 80, 94}, Theme::kButtonPx, Theme::kTextLight,
               kelvra::TextAlign::Right);
  Theme::Label(button, "Coin", "\xE2\x97\x8F", Rect{262, 8, 46, 94}, Theme::kButtonPx, Theme::kAccent,
               kelvra::TextAlign::Left);
}

// A round on/off switch with its off mark ("Image/Sound/SoundOff").
void AddSwitch(AnimationManager& am, const std::string& name, const std::string& label, float y, bool sound) {
  // The sound flag picks the handler, SoundOff or MusicOff. Both receive the mark's node, so one
  // builder serves the two switches in the pause and the settings window.
  Node& panel = Panel(am);
  auto& b = Theme::Button(panel, name, label, Rect{110, y, 360, 96}, Style::Blue);
  Node& off = b.node().AddChild(name + "Off");
  kelvra::Layout::Place(off, Rect{290, 18, 60, 60});
  kelvra::TextStyle ts;
  ts.sizePx = 48;
  ts.bold = true;
  ts.color = kelvra::Color{230, 40, 50, 255};
  off.AddComponent<kelvra::Text>("\xE2\x9C\x96", ts);
  off.SetActive(false);
  // The click handler outlives this function, so it holds pointers. The mark is a child of the
  // button and the controller sits on the window above it.
  Node* offNode = &off;
  AnimationManager* ctl = &am;
  b.onClick.ConnectForever([ctl, offNode, sound] { sound ? ctl->SoundOff(*offNode) : ctl->MusicOff(*offNode); });
}

void AddFirework(Node& panel) {
  Node& fx = panel.AddChild("Firework");
  // Half of the 580-wide panel, so the burst starts on its vertical centre line. Sorting order 35
  // is above the 30 of "CanvasGlobal", which puts the sparks in front of the window.
  fx.SetLocalPosition({290, 200});
  fx.SetSortingOrder(35);
  auto& burst = fx.AddComponent<kelvra::ParticleBurst>();
  burst.speedMaxPx = 620;
  burst.lifetimeSec = 1.1f;
}

void AddCloseCross(AnimationManager& am) {
  AnimationManager* ctl = &am;
  // Reaches from x 500 to 590 and starts at y -10, so the cross overhangs the top right corner of
  // the 580-wide panel by 10.
  AddButton(Panel(am), "Close", "\xE2\x9C\x95", Rect{500, -10, 90, 90}, Style::Red, [ctl] { ctl->CloseMenu(); });
}

void Banner(Node& canvas, const std::string& name, const std::string& text, float y, kelvra::Color color) {
  Node& b = canvas.AddChild(name);
  // The y passed in is the middle of the banner: 600 gives a text box from 540 to 660.
  auto& t = Theme::Title(b, "Text", text, Rect{0, y - 60, 720, 120}, 64);
  t.SetColor(color);
  // TimedHide sits on the banner's own node, so a banner needs no window controller and no close
  // button.
  b.AddComponent<TimedHide>();
  b.SetActive(false);
}

void BuildMenuPlay(Node& global) {
  auto& am = MakeWindow(global, "MenuPlay", "Level", 560, true);
  Node& p = Panel(am);
  Node& target = p.AddChild("TargetIngr");
  kelvra::Layout::Place(target, Rect{20, 120, 540, 120});
  // The inner node has the same name as its parent, so the path to the icons is
  // "Image/TargetIngr/TargetIngr".
  Node& icons = target.AddChild("TargetIngr");
  icons.SetLocalPosition({0, 0});
  Theme::Label(p, "Target", "", Rect{20, 250, 540, 130}, Theme::kBodyPx);
  AnimationManager* ctl = &am;
  AddButton(p, "Play", "Play", Rect{150, 410, 280, 110}, Style::Green, [ctl] { ctl->Play(); });
  AddCloseCross(am);
}

void BuildMenuComplete(Node& global) {
  auto& am = MakeWindow(global, "MenuComplete", "Level complete", 600);
  Node& p = Panel(am);
  for (int i = 1; i <= 3; ++i) {
    // The stars stand at x 80, 230 and 380; the middle one is raised to y 110 while the outer two
    // stay at 140.
    const float x = 80.0f + (i - 1) * 150.0f, y = i == 2 ? 110.0f : 140.0f;
    auto& back = Theme::Label(p, "Star" + std::to_string(i), kStar, Rect{x, y, 120, 130}, 120,
                              kelvra::Color{150, 90, 60, 140});
    // The gold star is a child of the faded one, as "Star1/Star". It can be hidden or shown alone,
    // and the faded shape stays behind as the empty place.
    auto& gold = Theme::Title(back.node(), "Star", kStar, Rect{0, 0, 120, 130}, 120);
    gold.SetColor(Theme::kAccent);
  }
  Theme::Label(p, "ScoreCaption", "Score", Rect{20, 290, 540, 40}, Theme::kSmallPx);
  Theme::Title(p, "Score", "0", Rect{20, 330, 540, 80}, 60);
  AnimationManager* ctl = &am;
  AddButton(p, "Next", "Next", Rect{150, 450, 280, 110}, Style::Green, [ctl] { ctl->Next(); });
  AddFirework(p);
}

void BuildMenuFailed(Node& global) {
  auto& am = MakeWindow(global, "MenuFailed", "Level failed", 660);
  Node& p = Panel(am);
  // The banner drops in and is held (WaitForGiveUp) until the player gives up; then it fades away
  // and the window gives way to the restart offer.
  auto& banner = Theme::Label(p, "bannerFailed", "", Rect{20, 110, 540, 80}, Theme::kBodyPx);
  kelvra::AnimClip clip;
  clip.clock = kelvra::TweenClock::Real;
  clip.tracks.push_back({kelvra::AnimProperty::Scale,
                         {{0, 0.3f}, {0.3f, 1.12f, kelvra::Ease::OutQuad}, {0.45f, 1.0f, kelvra::Ease::InOutQuad},
                          {0.8f, 1.25f, kelvra::Ease::InQuad}}});
  clip.tracks.push_back({kelvra::AnimProperty::Alpha, {{0, 0.0f}, {0.2f, 1.0f}, {0.45f, 1.0f}, {0.8f, 0.0f}}});
  clip.events.push_back({0.45f, "WaitForGiveUp"});
  banner.node().AddComponent<kelvra::Animation>().AddClip("bannerFailed", std::move(clip));
  // The continue offer: extra moves or seconds for coins (none for a level left on purpose).
  Theme::Label(p, "LabelKeepPlay", "", Rect{20, 200, 540, 60}, Theme::kHeadingPx);
  Theme::Label(p, "LeftText", "Leaving counts as losing the level.", Rect{30, 210, 520, 140}, Theme::kBodyPx)
      .node()
      .SetActive(false);
  AnimationManager* ctl = &am;
  auto& buy = AddButton(p, "Buy", "", Rect{130, 270, 320, 110}, Style::Orange, nullptr);
  Theme::Label(buy.node(), "Caption", "Continue", Rect{8, 8, 180, 80}, Theme::kButtonPx, Theme::kTextLight);
  CoinPrice(buy.node(), "");
  Node* buyNode = &buy.node();
  buy.onClick.ConnectForever([ctl, buyNode] { ctl->BuyFailed(*buyNode); });
  AddButton(p, "Again", "Again", Rect{300, 420, 240, 110}, Style::Green, [ctl] { ctl->Again(); });
  AddButton(p, "Close", "Map", Rect{40, 420, 240, 110}, Style::Blue, [ctl] { ctl->WayOut(); });
  AddButton(p, "Coins", "Get coins", Rect{150, 545, 280, 80}, Style::Gray, [ctl] { ctl->BuyGems(); });
}

void BuildPreFailed(Node& global) {
  auto& am = MakeWindow(global, "PreFailed", "Almost there", 700);
  Node& p = Panel(am);
  // Which goals were met so far.
  Node& goals = p.AddChild("Goals");
  kelvra::Layout::Place(goals, Rect{20, 110, 540, 130});
  Theme::Label(goals, "Score", "", Rect{0, 0, 540, 60}, Theme::kBodyPx);
  Theme::Label(goals, "Target", "", Rect{0, 64, 540, 60}, Theme::kBodyPx);
  Theme::Label(p, "LabelKeepPlay", "", Rect{20, 260, 540, 60}, Theme::kHeadingPx);
  AnimationManager* ctl = &am;
  const Rect buyRect{130, 350, 320, 110};
  auto& buy = AddButton(p, "Buy", "", buyRect, Style::Orange, nullptr);
  Theme::Label(buy.node(), "Caption", "Continue", Rect{8, 8, 180, 80}, Theme::kButtonPx, Theme::kTextLight);
  CoinPrice(buy.node(), "");
  Node* buyNode = &buy.node();
  buy.onClick.ConnectForever([ctl, buyNode] { ctl->BuyFailed(*buyNode); });
  auto& offer = am.node().AddComponent<PreFailed>();
  offer.buyButton = buyNode;
  // Orange for more moves, green for more time.
  offer.buyButtons = {Theme::ButtonSprite(Style::Orange, static_cast<int>(buyRect.w), static_cast<int>(buyRect.h)),
                      Theme::ButtonSprite(Style::Green, static_cast<int>(buyRect.w), static_cast<int>(buyRect.h))};
  AddButton(p, "Close", "Give up", Rect{150, 510, 280, 100}, Style::Blue, [ctl] { ctl->CloseMenu(); });
}

void BuildMenuPause(Node& global) {
  auto& am = MakeWindow(global, "MenuPause", "Paused", 640);
  Node& p = Panel(am);
  AnimationManager* ctl = &am;
  AddSwitch(am, "Sound", "Sound", 120, true);
  AddSwitch(am, "Music", "Music", 230, false);
  AddButton(p, "Play", "Resume", Rect{150, 350, 280, 110}, Style::Green, [ctl] { ctl->Play(); });
  // Leaving asks first: the level counts as lost.
  AddButton(p, "Close", "Map", Rect{150, 480, 280, 100}, Style::Red, [] { AnimationManager::Open("MenuLeave"); });
  AddButton(p, "Info", "?", Rect{490, -10, 90, 90}, Style::Blue, [ctl] { ctl->Info(); });
}

// Over the pause window: leaving the level says what it costs before it is done.
void BuildMenuLeave(Node& global) {
  auto& am = MakeWindow(global, "MenuLeave", "Leave the level?", 440, true);
  Node& p = Panel(am);
  Theme::Label(p, "Text", "You will lose a life.", Rect{30, 110, 520, 130}, Theme::kBodyPx);
  AnimationManager* ctl = &am;
  AddButton(p, "Stay", "Stay", Rect{300, 280, 240, 110}, Style::Green, [ctl] { ctl->CloseMenu(); });
  AddButton(p, "Leave", "Leave", Rect{40, 280, 240, 110}, Style::Red, [ctl] { ctl->LeaveLevel(); });
}

// "Reduce motion": effects keep what they tell and drop their movement; the check mark
// ("Image/Motion/MotionOn") shows it is on.
void AddMotionSwitch(AnimationManager& am, float y) {
  auto& b = Theme::Button(Panel(am), "Motion", "Reduce motion", Rect{110, y, 360, 96}, Style::Gray);
  Node& on = b.node().AddChild("MotionOn");
  kelvra::Layout::Place(on, Rect{-70, 18, 56, 60});  // beside the button, clear of its label
  kelvra::TextStyle ts;
  ts.sizePx = 52;
  ts.bold = true;
  ts.color = kelvra::Color{40, 150, 60, 255};
  on.AddComponent<kelvra::Text>("\xE2\x9C\x93", ts);
  on.SetActive(Theme::ReduceMotion());
  Node* mark = &on;
  // The mark is set from the value read back after the change, so it shows what Theme holds and
  // not a count of clicks.
  b.onClick.ConnectForever([mark] {
    Theme::SetReduceMotion(!Theme::ReduceMotion());
    mark->SetActive(Theme::ReduceMotion());
  });
}

void BuildSettings(Node& global) {
  auto& am = MakeWindow(global, "Settings", "Settings", 520, true);
  // The three rows start at 130, 250 and 370 and are 96 high, which leaves gaps of 24. The last
  // ends at 466, inside the panel height of 520.
  AddSwitch(am, "Sound", "Sound", 130, true);
  AddSwitch(am, "Music", "Music", 250, false);
  AddMotionSwitch(am, 370);
  AddCloseCross(am);
}

void BuildPreGameOver(Node& global) {
  auto& am = MakeWindow(global, "MenuPreGameOver", "Try once more?", 500, true);
  Node& p = Panel(am);
  Theme::Label(p, "Text", "Start this level again for 12 coins.", Rect{30, 120, 520, 120}, Theme::kBodyPx);
  AnimationManager* ctl = &am;
  AddButton(p, "Play", "12 coins", Rect{150, 250, 280, 110}, Style::Green, [ctl] { ctl->Play(); });
  AddButton(p, "NoThanks", "No, thanks", Rect{150, 370, 280, 86}, Style::Gray, [ctl] { ctl->CloseMenu(); });
}

void BuildLiveShop(Node& global) {
  auto& am = MakeWindow(global, "LiveShop", "Lives", 520, true);
  Node& p = Panel(am);
  Theme::Label(p, "Text", "Refill all your lives (5) in the campaign and in tournaments.", Rect{30, 120, 520, 140},
               Theme::kBodyPx);
  AnimationManager* ctl = &am;
  auto& buy = AddButton(p, "Buy", "", Rect{130, 290, 320, 110}, Style::Green, nullptr);
  Theme::Label(buy.node(), "Caption", "Refill", Rect{20, 8, 170, 80}, Theme::kButtonPx, Theme::kTextLight);
  CoinPrice(buy.node(), "12");
  Node* buyNode = &buy.node();
  buy.onClick.ConnectForever([ctl, buyNode] { ctl->BuyLife(*buyNode); });
  AddCloseCross(am);
}

void BuildGemsShop(Node& global) {
  auto& am = MakeWindow(global, "GemsShop", "Coins", 760, true);
  Node& p = Panel(am);
  Theme::Label(p, "Text", "Coin packs from the store:", Rect{30, 110, 520, 50}, Theme::kSmallPx);
  AnimationManager* ctl = &am;
  for (int i = 1; i <= 4; ++i) {
    // Four rows at y 170, 300, 430 and 560, each 110 high, so the last ends at 670 in a panel of
    // 760. A fifth would run past the bottom.
    auto& pack = AddButton(p, "Pack" + std::to_string(i), "", Rect{90, 170.0f + (i - 1) * 130, 400, 110}, Style::Orange,
                           nullptr);
    Theme::Label(pack.node(), "Count", "", Rect{10, 8, 380, 80}, Theme::kButtonPx, Theme::kTextLight);
    Node* packNode = &pack.node();
    // One handler serves all the packs: the node passed along, "Pack1" to "Pack4", tells the
    // controller which one was tapped.
    pack.onClick.ConnectForever([ctl, packNode] { ctl->Buy(*packNode); });
  }
  AddCloseCross(am);
}

void BuildInfoWindows(Node& global) {
  {
    // What each boost does: the boost row fills "Image/List" with one line per boost.
    auto& am = MakeWindow(global, "BoostInfo", "Boosts", 1000, true);
    Theme::Label(Panel(am), "Text", "Tap a boost under the board to arm it, then touch the board where it acts.",
                 Rect{30, 100, 520, 100}, Theme::kSmallPx);
    kelvra::Layout::Place(Panel(am).AddChild("List"), Rect{20, 210, 540, 760});
    AddCloseCross(am);
  }
  {
    // Pages of the tutorial window (the page viewer fills "Image/Page").
    auto& am = MakeWindow(global, "Tutorial", "How to play", 820);
    Node& p = Panel(am);
    Node& page = p.AddChild("Page");
    kelvra::Layout::Place(page, Rect{90, 110, 400, 400});
    page.AddComponent<kelvra::Image>().preserveAspect = true;
    AnimationManager* ctl = &am;
    AddButton(p, "Back", "<", Rect{40, 630, 120, 90}, Style::Blue, nullptr);
    AddButton(p, "Next", ">", Rect{420, 630, 120, 90}, Style::Blue, nullptr);
    AddButton(p, "Play", "Play", Rect{180, 630, 220, 90}, Style::Green, [ctl] {
      ctl->PlayTutorial();
      ctl->CloseMenu();
    });
  }
  {
    auto& am = MakeWindow(global, "Reward", "Well done!", 460, true);
    Theme::Label(Panel(am), "Text", "", Rect{30, 120, 520, 160}, Theme::kBodyPx);
    AddFirework(Panel(am));
    AddCloseCross(am);
  }
  {
    auto& am = MakeWindow(global, "Rate", "Enjoying the game?", 460);
    Node& p = Panel(am);
    Theme::Label(p, "Text", "Tell others with a rating in the store.", Rect{30, 110, 520, 100}, Theme::kBodyPx);
    AnimationManager* ctl = &am;
    AddButton(p, "RateButton", "Rate", Rect{300, 260, 240, 100}, Style::Green, [ctl] {
      ctl->GoRate();
      ctl->CloseMenu();
    });
    AddButton(p, "Close", "Later", Rect{40, 260, 240, 100}, Style::Blue, [ctl] { ctl->CloseMenu(); });
  }
  {
    auto& am = MakeWindow(global, "MessageBox", "Sorry", 460);
    Node& p = Panel(am);
    Theme::Label(p, "Text", "", Rect{30, 120, 520, 180}, Theme::kBodyPx);
    AnimationManager* ctl = &am;
    AddButton(p, "Close", "OK", Rect{150, 320, 280, 100}, Style::Green, [ctl] { ctl->CloseMenu(); });
  }
}

}  // namespace

void LevelWindows::Open(const std::string& name) { AnimationManager::Open(name); }
void LevelWindows::Close(const std::string& name) { AnimationManager::Close(name); }
bool LevelWindows::IsOpen(const std::string& name) { return AnimationManager::IsOpen(name); }

void LevelWindows::Build(Node& scene) {
  Node& canvas = scene.Find("Canvas") ? *scene.Find("Canvas") : scene.AddChild("Canvas");
  canvas.SetSortingOrder(20);
  // Banners over the board.
  Banner(canvas, "PreCompleteBanner", "Level complete!", 600, Theme::kAccent);
  Banner(canvas, "NoMoreMatches", "No more matches", 640, kelvra::Color{255, 255, 255, 255});
  Banner(canvas, "gratzWord1", "Good!", 560, kelvra::Color{120, 255, 140, 255});
  Banner(canvas, "gratzWord2", "Great!", 560, kelvra::Color{120, 210, 255, 255});
  Banner(canvas, "gratzWord3", "Excellent!", 560, kelvra::Color{255, 150, 220, 255});
  {
    // The targets banner: the level and its goal, then the board comes in.
    Node& preplay = canvas.AddChild("PrePlay");
    Theme::Title(preplay, "Text", "", Rect{0, 480, 720, 240}, 64).SetColor(Theme::kAccent);
    preplay.AddComponent<AnimationManager>();
    preplay.SetActive(false);
  }

  Node& global = scene.AddChild("CanvasGlobal");
  global.SetSortingOrder(30);
  BuildMenuPlay(global);
  BuildMenuComplete(global);
  BuildMenuFailed(global);
  TournamentCompleteUI::Build(global);
  BuildPreFailed(global);
  BuildMenuPause(global);
  BuildMenuLeave(global);
  BuildSettings(global);
  BuildPreGameOver(global);
  BuildLiveShop(global);
  BuildGemsShop(global);
  BuildInfoWindows(global);

  // The final game-over screen, under the level canvas: the lives left, a refill, the way back.
  auto& over = MakeWindow(canvas, "MenuGameOver", "Game over", 460);
  AnimationManager* overCtl = &over;
  Theme::Label(Panel(over), "Text", "", Rect{30, 110, 520, 70}, Theme::kBodyPx);
  AddButton(Panel(over), "Lives", "Get lives", Rect{150, 200, 280, 96}, Style::Green, [overCtl] {
    overCtl->BuyLifeShop();
  });
  AddButton(Panel(over), "Close", "Map", Rect{150, 320, 280, 100}, Style::Blue, [overCtl] { overCtl->WayOut(); });

  // Covers the level while the campaign scene loads anew (GUIEvents::Play).
  Node& loading = canvas.AddChild("Loading");
  loading.SetSortingOrder(900);
  Theme::Dim(loading).SetColor(kelvra::Color{20, 16, 40, 235});
  Theme::Title(loading, "Text", "Loading...", Rect{0, 600, 720, 100}, 56);
  loading.SetActive(false);
}

// What the loaded level asks for, in a few words.
std::string GoalText(const LevelManager& lm) {
  switch (lm.settings().target) {
    case Target::SCORE: return "Reach " + std::to_string(lm.GetScoresOfTargetStars()) + " points";
    case Target::COLLECT: return "Bring the ingredients down";
    case Target::ITEMS: return "Collect the pieces";
    case Target::BLOCKS: return "Clear the ice";
    case Target::CAGES: return "Break the cages";
    case Target::BOMBS: return "Defuse " + std::to_string(lm.settings().bombsCollect) + " bombs";
  }
  return "";
}

}  // namespace KelvraMatch
