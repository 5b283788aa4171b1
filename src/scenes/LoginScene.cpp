// The "login" scene: the main menu with its sign-in, registration and mode-selection panels.
// Object names and child paths here are what MainMenuUI and the test scripts look up.
#include <cmath>

#include "engine/core/Node.h"
#include "engine/gfx/PixelCanvas.h"
#include "engine/gfx/Sprites.h"
#include "engine/ui/Button.h"
#include "engine/ui/HitArea.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Layout.h"
#include "engine/ui/ScrollList.h"
#include "engine/ui/Spinner.h"
#include "engine/ui/Text.h"
#include "board/BoardSprites.h"
#include "scenes/ShopScenes.h"
#include "scenes/SceneRegistry.h"
#include "ui/DailyChallengeCard.h"
#include "ui/LeaderboardItem.h"
#include "ui/LifesUI.h"
#include "ui/LogoutConfirmationUI.h"
#include "ui/MainMenuUI.h"
#include "ui/NeedUpdatePopup.h"
#include "ui/SharedOverlays.h"
#include "ui/TournamentItem.h"
#include "common/Theme.h"
#include "ui/UI_TweenEffect.h"

namespace KelvraMatch {

namespace {

using kelvra::Color;
using kelvra::Node;
using kelvra::Rect;
using kelvra::Vec2;

// Text colour of the two labels that start empty and report refused input: "WrongInput" on the
// sign-in panel and "Warning" on the registration panel.
constexpr Color kWarningRed{200, 40, 40, 255};
// Shared by the windows built here that cover the screen, so they sort alike above nodes of a
// lower order. A new window of this kind should use it too.
constexpr int kConfirmOrder = 500;

// A soft evening-sky gradient with floating bubbles, drawn once.
void EnsureSceneSprites() {
  // Sprites are registered under a name that outlives this call, so each block draws its picture
  // once and later builds of the scene skip it. A changed drawing under the same name appears only
  // where the name is not yet registered.
  if (!kelvra::Sprites::Has("login/background")) {
    const int w = 180, h = 320;  // scaled up to the canvas; the gradient stays smooth
    kelvra::PixelCanvas c(w, h);
    const Color top{255, 163, 102, 255}, mid{236, 96, 140, 255}, bottom{104, 58, 160, 255};
    for (int y = 0; y < h; ++y) {
      // Dividing by h - 1 rather than h makes t run from exactly 0 on the first row to exactly 1
      // on row 319, so the last row gets the full bottom colour.
      const float t = static_cast<float>(y) / (h - 1);
      auto mix = [](Color a, Color b, float f) {
        // Blends one channel. The difference is computed as an int, so it may be negative: green
        // from 163 to 96 at f = 0.5 gives 163 - 33.5 = 129.5, which rounds to 130.
        auto ch = [f](unsigned char x, unsigned char z) {
          return static_cast<unsigned char>(std::lround(x + (z - x) * f));
        };
        return Color{ch(a.r, b.r), ch(a.g, b.g), ch(a.b, b.b), 255};
      };
      // Each half of the height has its own blend, with t stretched back to 0..1: t = 0.25 is
      // halfway from top to mid, t = 0.75 halfway from mid to bottom. Both formulas give mid at
      // 0.5, so no seam shows.
      const Color row = t < 0.5f ? mix(top, mid, t * 2) : mix(mid, bottom, (t - 0.5f) * 2);
      for (int x = 0; x < w; ++x) c.SetPixel(x, y, row);
    }
    // Centre, radius and opacity in the pixels of the small 180 by 320 canvas, not in screen
    // units. Opacities of 26 to 50 out of 255 keep the gradient visible through the bubbles.
    const struct {
      float x, y, r;
      unsigned char a;
    } bubbles[] = {{20, 40, 14, 40}, {150, 70, 22, 32}, {40, 190, 26, 26}, {160, 230, 12, 44},
                   {95, 300, 18, 30}, {120, 150, 8, 50},  {10, 270, 10, 36}};
    for (const auto& b : bubbles) c.FillCircle({b.x, b.y}, b.r, Color{255, 255, 255, b.a});
    // The canvas is moved into the registry, so c must not be drawn on after this line.
    kelvra::Sprites::Register("login/background", std::move(c));
  }
  if (!kelvra::Sprites::Has("login/coin")) {
    kelvra::PixelCanvas c(64, 64);
    // The dark disc lies 3 pixels lower than the bright one drawn over it, which leaves a thin
    // crescent at the bottom as the coin's edge. Swapping the two calls would hide the face.
    c.FillCircle({32, 34}, 28, Color{176, 112, 16, 255});
    c.FillCircle({32, 31}, 28, Color{255, 200, 48, 255});
    c.StrokeCircle({32, 31}, 20, 3, Color{214, 150, 20, 255});
    c.FillEllipse({24, 22}, {8, 5}, Color{255, 255, 255, 150});
    kelvra::Sprites::Register("login/coin", std::move(c));
  }
  if (!kelvra::Sprites::Has("login/cup")) {
    kelvra::PixelCanvas c(96, 96);
    const Color gold{255, 196, 48, 255}, dark{196, 128, 20, 255};
    // The parts overlap on purpose so that no gaps show: the handles are centred on the bowl's
    // sides, the stem starts at 60 above the bowl's tip at 62, and the foot starts at 74 before
    // the stem ends at 76.
    c.FillPolygon({{18, 12}, {78, 12}, {70, 48}, {48, 62}, {26, 48}}, gold);
    c.StrokeCircle({18, 28}, 12, 5, dark);
    c.StrokeCircle({78, 28}, 12, 5, dark);
    c.FillRect({42, 60, 12, 16}, dark);
    c.FillRoundRect({26, 74, 44, 14}, 4, dark);
    c.FillEllipse({36, 24}, {7, 10}, Color{255, 255, 255, 120});
    kelvra::Sprites::Register("login/cup", std::move(c));
  }
  if (!kelvra::Sprites::Has("login/podium")) {
    kelvra::PixelCanvas c(96, 96);
    // The three steps share one base line: 20 + 66, 40 + 46 and 54 + 32 are all 86. Changing a
    // step's height means moving its top by the same amount.
    c.FillRoundRect({34, 20, 28, 66}, 4, Color{255, 196, 48, 255});
    c.FillRoundRect({6, 40, 28, 46}, 4, Color{200, 205, 215, 255});
    c.FillRoundRect({62, 54, 28, 32}, 4, Color{214, 140, 80, 255});
    kelvra::Sprites::Register("login/podium", std::move(c));
  }
}

// Returns the node so that a caller can hide it at once, as the two "Processing" spinners do. The
// loading screen leaves its spinner visible.
Node& Spinner(Node& parent, const std::string& name, const Rect& rect) {
  Node& n = parent.AddChild(name);
  kelvra::Layout::Place(n, rect);
  n.AddComponent<kelvra::Image>("theme/spinner");
  auto& spin = n.AddComponent<kelvra::Spinner>();
  // One turn a second in steps of 30 degrees, which makes 12 steps a turn. The step should divide
  // 360 evenly, or the positions drift from turn to turn.
  spin.degreesPerSec = 360;
  spin.stepDegrees = 30;
  return n;
}

// Captions start at x = 70, 10 units inside the left edge of the input fields at x = 60. Callers
// pass a y that is 40 or 42 above the field, enough for the label's height of 40.
kelvra::Text& FieldLabel(Node& panel, const std::string& name, const std::string& text, float y) {
  return Theme::Label(panel, name, text, {70, y, 480, 40}, Theme::kSmallPx, Theme::kTextDark,
                      kelvra::TextAlign::Left);
}

// Gives a window's frame its opening animation. OutBack runs a little past the final value before
// it settles, so the frame needs some free room around it.
void Swell(Node& node) {
  auto& swell = node.AddComponent<UI_TweenEffect>();
  swell.autoPlay = true;
  swell.disableAfterAutoplay = false;
  swell.m_Duration = 0.35f;
  swell.m_Easing = kelvra::Ease::OutBack;
}

void BuildHeader(Node& menu) {
  Theme::Title(menu, "Logo", "Kelvra Match", {0, 90, 720, 110}, 84);
  // The board's own pieces, one of each colour and shape.
  EnsureBoardSprites();
  Node& pieces = menu.AddChild("Pieces");  // gives way to the tournament bar on the browser
  kelvra::Layout::Stretch(pieces);
  for (int i = 0; i < 6; ++i) {
    Theme::Image(pieces, "Gem" + std::to_string(i), PieceSprite(i, ItemsTypes::NONE),
                 {111.f + i * 86.f, 212.f + (i % 2) * 14.f, 68, 68});
  }
}

void BuildLoading(Node& parent) {
  Node& loading = parent.AddChild("Loading");
  kelvra::Layout::Stretch(loading);
  Spinner(loading, "Spinner", {310, 700, 100, 100});
  Theme::Title(loading, "Text", "Loading...", {0, 820, 720, 70}, Theme::kHeadingPx);
  // When the server refuses the tournament list: why, and the two ways on.
  Node& problem = Theme::Panel(loading, "Problem", Theme::Centered(loading, {620, 440}, {0, 140}));
  Theme::Label(problem, "Text", "", {40, 40, 540, 200});
  Theme::Button(problem, "Retry", "Retry", {50, 290, 250, 110}, Theme::ButtonStyle::Green);
  Theme::Button(problem, "Continue", "Continue", {320, 290, 250, 110}, Theme::ButtonStyle::Blue);
  problem.SetActive(false);
}

void BuildLoginPanel(Node& parent, MainMenuUI& menu) {
  Node& panel = Theme::Panel(parent, "Login", Theme::Centered(parent, {620, 800}, {0, 110}));
  Theme::Title(panel, "Title", "Sign in", {0, 30, 620, 80}, Theme::kHeadingPx);
  FieldLabel(panel, "UsernameLabel", "User name", 130);
  auto& signInName = Theme::InputField(panel, "Username", "Your user name", {60, 172, 500, 90});
  signInName.characterLimit = 64;
  signInName.purpose = kelvra::InputField::Purpose::Username;
  FieldLabel(panel, "PasswordLabel", "Password", 282);
  auto& signInPassword = Theme::InputField(panel, "Password", "Your password", {60, 324, 500, 90}, true);
  signInPassword.characterLimit = 128;
  signInPassword.purpose = kelvra::InputField::Purpose::CurrentPassword;
  Theme::Label(panel, "WrongInput", "", {40, 428, 540, 76}, Theme::kSmallPx, kWarningRed);
  Theme::Button(panel, "LoginButton", "Sign in", {60, 514, 500, 112}, Theme::ButtonStyle::Green);
  Spinner(panel, "Processing", {480, 538, 64, 64}).SetActive(false);
  Theme::Label(panel, "NewHere", "New to Kelvra Match?", {60, 640, 500, 40}, Theme::kSmallPx);
  kelvra::Button& signup =
      Theme::Button(panel, "SignupButton", "Create account", {110, 690, 400, 90}, Theme::ButtonStyle::Blue);
  signup.onClick.ConnectForever([&menu] { menu.ShowRegister(); });
  panel.SetActive(false);  // shown by the start-up once the opening pause is over
}

void BuildRegisterPanel(Node& parent, MainMenuUI& menu) {
  Node& panel = Theme::Panel(parent, "Register", Theme::Centered(parent, {620, 900}, {0, 130}));
  Theme::Title(panel, "Title", "Create account", {0, 26, 620, 80}, Theme::kHeadingPx);
  FieldLabel(panel, "UsernameLabel", "User name (3 or more characters)", 112);
  auto& newName = Theme::InputField(panel, "Username", "Pick a user name", {60, 152, 500, 86});
  newName.characterLimit = 64;
  newName.purpose = kelvra::InputField::Purpose::Username;
  FieldLabel(panel, "EmailLabel", "E-mail", 250);
  auto& email = Theme::InputField(panel, "Email", "you@gmail.com", {60, 290, 500, 86});
  email.characterLimit = 128;
  email.purpose = kelvra::InputField::Purpose::Email;
  // The mail providers an address may come from, beneath the field.
  std::string accepted;
  for (const std::string& suffix : MainMenuUI::allowedEmail)
    accepted += (accepted.empty() ? "" : ", ") + suffix.substr(suffix.rfind('@') + 1);
  Theme::Label(panel, "EmailHint", "Accepted: " + accepted, {60, 380, 500, 56}, 22, Theme::kTextDark,
               kelvra::TextAlign::Left);
  FieldLabel(panel, "PasswordLabel", "Password (5 or more characters)", 438);
  auto& newPassword = Theme::InputField(panel, "Password", "Pick a password", {60, 478, 500, 86}, true);
  newPassword.characterLimit = 128;
  newPassword.purpose = kelvra::InputField::Purpose::NewPassword;
  Theme::Label(panel, "Warning", "", {40, 570, 540, 84}, Theme::kSmallPx, kWarningRed);
  Theme::Button(panel, "CreateButton", "Create account", {60, 660, 500, 110}, Theme::ButtonStyle::Green);
  Spinner(panel, "Processing", {480, 683, 64, 64}).SetActive(false);
  kelvra::Button& back = Theme::Button(panel, "Back", "Back", {160, 790, 300, 86}, Theme::ButtonStyle::Gray);
  back.onClick.ConnectForever([&menu] { menu.ShowLogin(); });
  panel.SetActive(false);
}

// The "0" is a placeholder shown until a real amount is written into "Amount". The left alignment
// keeps the number beside the coin whatever its length.
void BuildCoinsBadge(Node& parent, float x, float y) {
  Node& coins = Theme::Panel(parent, "Coins", {x, y, 250, 90}, Theme::PanelStyle::Cream);
  Theme::Image(coins, "Icon", "login/coin", {16, 12, 56, 56});
  Theme::Label(coins, "Amount", "0", {80, 15, 160, 60}, Theme::kHeadingPx, Theme::kTextDark,
               kelvra::TextAlign::Left);
}

void BuildModeSelection(Node& parent) {
  Node& mode = parent.AddChild("ModeSelection");
  kelvra::Layout::Stretch(mode);
  Node& main = Theme::Panel(mode, "Main", Theme::Centered(mode, {600, 1010}, {0, 140}));
  Theme::Label(main, "Welcome", "Welcome back,", {0, 36, 600, 50}, Theme::kBodyPx);
  Theme::Title(main, "PlayerName", "", {0, 86, 600, 80}, Theme::kHeadingPx);
  BuildCoinsBadge(main, 50, 178);
  LifesUI::Build(main, GameType::Campaign, 320, 178);
  Theme::Button(main, "Campaign", "Campaign", {80, 296, 440, 110}, Theme::ButtonStyle::Green);
  Theme::Button(main, "Tournament", "Tournament", {80, 422, 440, 110}, Theme::ButtonStyle::Orange);
  Theme::Button(main, "Leaderboard", "Leaderboards", {80, 548, 440, 110}, Theme::ButtonStyle::Blue);
  Theme::Button(main, "Shop", "Shop", {40, 700, 150, 96}, Theme::ButtonStyle::Blue);
  Theme::Button(main, "Inventory", "Inventory", {200, 700, 184, 96}, Theme::ButtonStyle::Blue);
  Theme::Button(main, "Logout", "Log out", {394, 700, 166, 96}, Theme::ButtonStyle::Gray);
  DailyChallengeCard::Build(main, mode, {40, 816, 520, 160});

  Node& board = Theme::Panel(mode, "Leaderboard", Theme::Centered(mode, {600, 640}, {0, 110}));
  Theme::Title(board, "Title", "Leaderboards", {0, 40, 600, 80}, Theme::kHeadingPx);
  Theme::Button(board, "CampaignLeaderboard", "Campaign", {80, 160, 440, 110}, Theme::ButtonStyle::Green);
  Theme::Button(board, "TourLeaderboard", "Tournaments", {80, 290, 440, 110}, Theme::ButtonStyle::Orange);
  Theme::Button(board, "Back", "Back", {150, 480, 300, 100}, Theme::ButtonStyle::Gray);
  board.SetActive(false);
  mode.SetActive(false);
}

// A window over the screen: dim layer, a panel "Frame" with a title and a text "Text".
Node& Window(Node& parent, const std::string& name, const std::string& title, kelvra::Vec2 size) {
  Node& window = parent.AddChild(name);
  // The order is set on the outer node, which holds both the dim layer and the frame.
  window.SetSortingOrder(kConfirmOrder);
  kelvra::Layout::Stretch(window);
  // Added before the frame so that it lies behind it and darkens only what is under the window.
  Theme::Dim(window);
  Node& frame = Theme::Panel(window, "Frame", Theme::Centered(window, size));
  Theme::Title(frame, "Title", title, {0, 34, size.x, 80}, Theme::kHeadingPx);
  Theme::Label(frame, "Text", "", {50, 130, size.x - 100, 130});
  // The effect goes on the frame and not on the window, so the dim layer covers the screen from
  // the start while the panel grows.
  Swell(frame);
  window.SetActive(false);
  // Handed back still hidden, so the caller can add its own buttons, either to the window or to
  // its "Frame".
  return window;
}


Node& TitleDecoration(Node& parent, const std::string& name, const std::string& sprite, const std::string& text) {
  Node& deco = parent.AddChild(name);
  kelvra::Layout::Place(deco, {0, 0, 720, 96});
  Theme::Image(deco, "Icon", sprite, {24, 6, 84, 84});
  kelvra::Text& label = Theme::Title(deco, "Text", text, {106, 14, 200, 68}, 26);
  // A title comes with its own alignment, so its style is copied, changed and set again. Left
  // alignment keeps the caption next to the icon. The box ends at 106 + 200 = 306, just short of
  // the resources bar's coins at 310 on the same strip.
  kelvra::TextStyle style = label.style();
  style.align = kelvra::TextAlign::Left;
  label.SetStyle(style);
  return deco;
}

void BuildTournamentCard(Node& browser) {
  Node& card = Theme::Panel(browser, "TournamentItem", {80, 96, 500, 400}, Theme::PanelStyle::Cream);
  Theme::Image(card, "Icon", "login/cup", {20, 20, 80, 80});
  Theme::Label(card, "Title", "", {110, 14, 370, 70}, Theme::kHeadingPx, Theme::kTextDark, kelvra::TextAlign::Left);
  // "Ended" or "Not started yet" beside the title.
  Theme::Label(card, "Status", "", {110, 74, 370, 36}, Theme::kSmallPx, kWarningRed, kelvra::TextAlign::Left);
  Theme::Label(card, "MinLevel", "", {20, 114, 460, 40}, Theme::kSmallPx);
  Theme::Label(card, "Progress", "", {20, 158, 460, 50}, Theme::kBodyPx, kelvra::Color{40, 140, 60, 255});
  Node& longParent = card.AddChild("LongDuration");
  kelvra::Layout::Place(longParent, {0, 206, 500, 190});
  // Inside the card's border on both sides (the dates ran into its right edge).
  Theme::Label(longParent, "StartLabel", "Starts", {36, 4, 120, 44}, Theme::kSmallPx, Theme::kTextDark,
               kelvra::TextAlign::Left);
  Theme::Label(longParent, "StartDate", "", {150, 4, 310, 44}, Theme::kSmallPx, Theme::kTextDark,
               kelvra::TextAlign::Right);
  Theme::Label(longParent, "EndLabel", "Ends", {36, 60, 120, 44}, Theme::kSmallPx, Theme::kTextDark,
               kelvra::TextAlign::Left);
  Theme::Label(longParent, "EndDate", "", {150, 60, 310, 44}, Theme::kSmallPx, Theme::kTextDark,
               kelvra::TextAlign::Right);
  Node& shortParent = card.AddChild("ShortDuration");
  kelvra::Layout::Place(shortParent, {0, 206, 500, 190});
  Theme::Label(shortParent, "Caption", "Time left", {20, 0, 460, 40}, Theme::kSmallPx);
  Theme::Label(shortParent, "EndTime", "", {20, 42, 460, 130}, Theme::kTitlePx, kelvra::Color{200, 70, 30, 255});
  card.AddComponent<TournamentItem>();
}

void BuildLeaderboardList(Node& frame) {
  Node& list = frame.AddChild("LeaderboardList");
  kelvra::Layout::Stretch(list);
  Node& header = Theme::Panel(list, "Header", {50, 100, 560, 56}, Theme::PanelStyle::Dark);
  header.GetComponent<kelvra::Image>()->raycastTarget = false;
  const kelvra::Color light = Theme::kTextLight;
  Theme::Label(header, "Number", "#", {6, 8, 54, 40}, Theme::kSmallPx, light);
  Theme::Label(header, "PlayerName", "Player", {66, 8, 220, 40}, Theme::kSmallPx, light, kelvra::TextAlign::Left);
  Theme::Label(header, "Level", "Level", {286, 8, 80, 40}, Theme::kSmallPx, light);
  Theme::Label(header, "FinishedDate", "Reached", {366, 8, 190, 40}, Theme::kSmallPx, light);
  // Seven whole rows (60 high, 6 apart): the wheel and the page arrows move by whole rows, so no
  // row rests cut in half at the bottom.
  constexpr float kRowPitch = 66;
  constexpr float kViewH = 6 + 7 * kRowPitch;
  Node& scroll = list.AddChild("Scroll View");
  kelvra::Layout::Place(scroll, {50, 160, 560, kViewH});
  auto& view = Theme::ScrollList(scroll, "Viewport", {0, 0, 560, kViewH});
  view.spacingPx = 6;
  view.paddingTopPx = 6;
  view.paddingBottomPx = 6;
  view.itemStepPx = kRowPitch;

  // The row copied for every line of a page.
  // Centred across the list: a copy keeps its horizontal place in the content.
  Node& row = Theme::Panel(list, "RowTemplate", {50, 0, 560, 60}, Theme::PanelStyle::Cream);
  row.GetComponent<kelvra::Image>()->raycastTarget = false;
  Theme::Label(row, "Number", "", {6, 10, 54, 40}, Theme::kBodyPx);
  Theme::Label(row, "PlayerName", "", {66, 10, 220, 40}, Theme::kBodyPx, Theme::kTextDark, kelvra::TextAlign::Left);
  Theme::Label(row, "Level", "", {286, 10, 80, 40}, Theme::kBodyPx);
  Theme::Label(row, "FinishedDate", "", {366, 12, 190, 40}, Theme::kSmallPx);
  // A tap on a row shows that player's run.
  row.AddComponent<kelvra::HitArea>();
  row.AddComponent<kelvra::Button>();
  row.AddComponent<LeaderboardItem>();
  row.SetActive(false);
}

void BuildTournamentScreen(Node& parent) {
  Node& screen = parent.AddChild("SelectTournament");
  kelvra::Layout::Stretch(screen);
  Node& titles = screen.AddChild("TitleFrame");
  kelvra::Layout::Place(titles, {0, 300, 720, 96});
  TitleDecoration(titles, "Tournament", "login/cup", "Tournaments");
  TitleDecoration(titles, "Leaderboard", "login/podium", "Leaderboard").SetActive(false);

  Node& frame = Theme::Panel(screen, "MainFrame", {30, 404, 660, 840});
  Node& titleFrame = frame.AddChild("TitleFrame");
  kelvra::Layout::Place(titleFrame, {0, 14, 660, 80});
  Theme::Title(titleFrame, "Title", "Select the Tournament", {0, 0, 660, 80}, Theme::kHeadingPx);

  Node& browser = frame.AddChild("TournamentSelection");
  kelvra::Layout::Stretch(browser);
  Theme::Label(browser, "CampaignLevel", "", {40, 504, 580, 40}, Theme::kSmallPx);
  // Why PLAY is missing or cannot be pressed (no lives, locked, over, finished).
  Theme::Label(browser, "Reason", "", {40, 544, 580, 60}, Theme::kSmallPx, kWarningRed);
  Theme::Button(browser, "Prev", "<", {6, 250, 70, 130}, Theme::ButtonStyle::Blue);
  Theme::Button(browser, "Next", ">", {584, 250, 70, 130}, Theme::ButtonStyle::Blue);
  Theme::Button(browser, "SelectButton", "PLAY", {170, 610, 320, 106}, Theme::ButtonStyle::Green);
  // With no tournament lives: the refill of the tournament resources bar.
  Theme::Button(browser, "GetLives", "Get lives", {170, 610, 320, 106}, Theme::ButtonStyle::Orange)
      .node()
      .SetActive(false);
  BuildTournamentCard(browser);

  BuildLeaderboardList(frame);
  Node& pages = frame.AddChild("PageSelection");
  kelvra::Layout::Place(pages, {60, 660, 360, 80});
  Theme::Button(pages, "PrevPageButton", "<", {0, 0, 90, 80}, Theme::ButtonStyle::Blue);
  Theme::Title(pages, "Page", "1", {90, 0, 180, 80}, Theme::kHeadingPx);
  Theme::Button(pages, "NextPageButton", ">", {270, 0, 90, 80}, Theme::ButtonStyle::Blue);
  Theme::Button(frame, "Refresh", "Refresh", {450, 664, 180, 72}, Theme::ButtonStyle::Green);
  Theme::Button(frame, "LeaderboardBackButton", "Back", {220, 746, 220, 84}, Theme::ButtonStyle::Gray);
  Theme::Button(frame, "SelectTourBackButton", "Back", {220, 728, 220, 90}, Theme::ButtonStyle::Gray);

  // The play confirmation: "Yes" carries the entry cost, "YesNoCoin" continues an entered one.
  Node& confirm = Window(screen, "PlayTournamentConfirmation", "Play?", {620, 560});
  Theme::Label(confirm, "CostLabel", "Entry", {370, 710, 250, 44}, Theme::kSmallPx);
  kelvra::Button& yes = Theme::Button(confirm, "Yes", "", {370, 756, 250, 110}, Theme::ButtonStyle::Green);
  Theme::Image(yes.node(), "Coin", "login/coin", {40, 27, 56, 56});
  Theme::Button(confirm, "YesNoCoin", "Play", {370, 756, 250, 110}, Theme::ButtonStyle::Green);
  kelvra::Button& no = Theme::Button(confirm, "No", "Cancel", {100, 756, 250, 110}, Theme::ButtonStyle::Gray);
  no.onClick.ConnectForever([&confirm] { confirm.SetActive(false); });

  // Why an entry was refused.
  Node& message = Window(screen, "EntryMessage", "Sorry", {620, 480});
  kelvra::Button& ok = Theme::Button(*message.Find("Frame"), "Close", "OK", {160, 330, 300, 110});
  ok.onClick.ConnectForever([&message] { message.SetActive(false); });

  titles.Find("Leaderboard")->SetActive(false);
  frame.Find("LeaderboardList")->SetActive(false);
  screen.SetActive(false);
}

// A child of the menu node and not of "Parent", so hiding the panels does not hide this window.
void BuildRegisterConfirmation(Node& menuNode) {
  Node& confirm = menuNode.AddChild("RegisterConfirmation");
  confirm.SetSortingOrder(kConfirmOrder);
  kelvra::Layout::Stretch(confirm);
  Theme::Dim(confirm);
  Node& frame = Theme::Panel(confirm, "Frame", Theme::Centered(confirm, {620, 520}));
  Theme::Title(frame, "Title", "Welcome!", {0, 40, 620, 80}, Theme::kHeadingPx);
  Theme::Label(frame, "Text", "", {60, 150, 500, 180});
  kelvra::Button& ok = Theme::Button(frame, "Close", "OK", {160, 370, 300, 110});
  ok.onClick.ConnectForever([&confirm] { confirm.SetActive(false); });
  Swell(frame);
  confirm.SetActive(false);
}

void BuildLogoutConfirmation(Node& menuNode) {
  Node& window = menuNode.AddChild("LogoutConfirmation");
  window.SetSortingOrder(kConfirmOrder);
  kelvra::Layout::Stretch(window);
  Theme::Dim(window);
  Node& frame = Theme::Panel(window, "Frame", Theme::Centered(window, {620, 460}));
  Theme::Title(frame, "Title", "Log out?", {0, 40, 620, 80}, Theme::kHeadingPx);
  Theme::Label(frame, "Text", "You will need your password to sign in again.", {60, 140, 500, 130});
  Theme::Button(frame, "Cancel", "Cancel", {50, 310, 250, 110}, Theme::ButtonStyle::Gray);
  Theme::Button(frame, "Yes", "Log out", {320, 310, 250, 110}, Theme::ButtonStyle::Red);
  Swell(frame);
  window.SetActive(false);
  // The controller goes on the menu node and is given the window to work with, because the window
  // itself starts inactive.
  menuNode.AddComponent<LogoutConfirmationUI>().content = &window;
}

// The back key on the main selection asks before the game ends ("MainMenu/QuitConfirmation").
void BuildQuitConfirmation(Node& menuNode, MainMenuUI& menu) {
  Node& window = menuNode.AddChild("QuitConfirmation");
  window.SetSortingOrder(kConfirmOrder);
  kelvra::Layout::Stretch(window);
  Theme::Dim(window);
  Node& frame = Theme::Panel(window, "Frame", Theme::Centered(window, {620, 420}));
  Theme::Title(frame, "Title", "Leave the game?", {0, 40, 620, 80}, Theme::kHeadingPx);
  Theme::Label(frame, "Text", "Your progress is saved.", {60, 140, 500, 90});
  Node* self = &window;
  Theme::Button(frame, "Cancel", "Stay", {50, 270, 250, 110}, Theme::ButtonStyle::Gray)
      .onClick.ConnectForever([self] { self->SetActive(false); });
  MainMenuUI* controller = &menu;
  Theme::Button(frame, "Quit", "Quit", {320, 270, 250, 110}, Theme::ButtonStyle::Red)
      .onClick.ConnectForever([controller] { controller->Quit(); });
  Swell(frame);
  window.SetActive(false);
}

}  // namespace

void BuildLoginScene(Node& root) {
  Theme::EnsureSprites();
  EnsureSceneSprites();
  Node& scene = root.AddChild("LoginScene");
  {
    kelvra::ActivationScope scope;
    Node& background = scene.AddChild("Background");
    kelvra::Layout::Stretch(background);
    background.AddComponent<kelvra::Image>("login/background");

    Node& menuNode = scene.AddChild("MainMenu");
    kelvra::Layout::Stretch(menuNode);
    BuildHeader(menuNode);
    Node& parent = menuNode.AddChild("Parent");
    kelvra::Layout::Stretch(parent);

    // The controller is added first so the panels' scene bindings can reach it; it finds its
    // controls in OnCreate, after the whole scene exists.
    auto& menu = menuNode.AddComponent<MainMenuUI>();
    BuildLoading(parent);
    BuildLoginPanel(parent, menu);
    BuildRegisterPanel(parent, menu);
    BuildModeSelection(parent);
    BuildTournamentScreen(parent);
    BuildRegisterConfirmation(menuNode);
    BuildLogoutConfirmation(menuNode);
    BuildQuitConfirmation(menuNode, menu);
    NeedUpdatePopup::Build(menuNode);
    BuildMenuShops(scene);
  }
  BuildSharedOverlays(scene);
}

}  // namespace KelvraMatch
