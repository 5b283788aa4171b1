// The "login" scene: the main menu with its sign-in, registration and mode-selection panels.
// Object names and child paths here are what MainMenuUI and the test scripts look up.
#include <cmath>

#include "engine/core/Node.h"
#include "engine/gfx/PixelCanvas.h"
#include "engine/gfx/Sprites.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Layout.h"
#include "engine/ui/Spinner.h"
#include "engine/ui/Text.h"
#include "common/LaunchOptions.h"
#include "scenes/ShopScenes.h"
#include "scenes/SceneRegistry.h"
#include "ui/LifesUI.h"
#include "ui/MainMenuUI.h"
#include "ui/NeedUpdatePopup.h"
#include "ui/SharedOverlays.h"
#include "common/Theme.h"
#include "ui/UI_TweenEffect.h"

namespace KelvraMatch {

namespace {

using kelvra::Color;
using kelvra::Node;
using kelvra::Rect;
using kelvra::Vec2;

constexpr Color kWarningRed{200, 40, 40, 255};
constexpr int kConfirmOrder = 500;

// A soft evening-sky gradient with floating bubbles, drawn once.
void EnsureSceneSprites() {
  if (!kelvra::Sprites::Has("login/background")) {
    const int w = 180, h = 320;  // scaled up to the canvas; the gradient stays smooth
    kelvra::PixelCanvas c(w, h);
    const Color top{255, 163, 102, 255}, mid{236, 96, 140, 255}, bottom{104, 58, 160, 255};
    for (int y = 0; y < h; ++y) {
      const float t = static_cast<float>(y) / (h - 1);
      auto mix = [](Color a, Color b, float f) {
        auto ch = [f](unsigned char x, unsigned char z) {
          return static_cast<unsigned char>(std::lround(x + (z - x) * f));
        };
        return Color{ch(a.r, b.r), ch(a.g, b.g), ch(a.b, b.b), 255};
      };
      const Color row = t < 0.5f ? mix(top, mid, t * 2) : mix(mid, bottom, (t - 0.5f) * 2);
      for (int x = 0; x < w; ++x) c.SetPixel(x, y, row);
    }
    const struct {
      float x, y, r;
      unsigned char a;
    } bubbles[] = {{20, 40, 14, 40}, {150, 70, 22, 32}, {40, 190, 26, 26}, {160, 230, 12, 44},
                   {95, 300, 18, 30}, {120, 150, 8, 50},  {10, 270, 10, 36}};
    for (const auto& b : bubbles) c.FillCircle({b.x, b.y}, b.r, Color{255, 255, 255, b.a});
    kelvra::Sprites::Register("login/background", std::move(c));
  }
  if (!kelvra::Sprites::Has("login/coin")) {
    kelvra::PixelCanvas c(64, 64);
    c.FillCircle({32, 34}, 28, Color{176, 112, 16, 255});
    c.FillCircle({32, 31}, 28, Color{255, 200, 48, 255});
    c.StrokeCircle({32, 31}, 20, 3, Color{214, 150, 20, 255});
    c.FillEllipse({24, 22}, {8, 5}, Color{255, 255, 255, 150});
    kelvra::Sprites::Register("login/coin", std::move(c));
  }
  // Five gems in the game's piece colours, each with its own shape.
  const struct {
    const char* name;
    Color color;
    int sides;
  } gems[] = {{"login/gem0", {235, 64, 80, 255}, 0},  {"login/gem1", {60, 170, 240, 255}, 4},
              {"login/gem2", {120, 210, 70, 255}, 6}, {"login/gem3", {255, 200, 40, 255}, 5},
              {"login/gem4", {170, 90, 230, 255}, 3}};
  for (const auto& g : gems) {
    if (kelvra::Sprites::Has(g.name)) continue;
    kelvra::PixelCanvas c(96, 96);
    const Vec2 centre{48, 50};
    const Color shade{static_cast<unsigned char>(g.color.r * 0.6), static_cast<unsigned char>(g.color.g * 0.6),
                      static_cast<unsigned char>(g.color.b * 0.6), 255};
    if (g.sides == 0) {
      c.FillCircle({48, 52}, 40, shade);
      c.FillCircle(centre, 40, g.color);
    } else if (g.sides == 5) {
      c.FillPolygon(kelvra::PixelCanvas::Star({48, 52}, 46, 22, 5, 0), shade);
      c.FillPolygon(kelvra::PixelCanvas::Star(centre, 46, 22, 5, 0), g.color);
    } else {
      const float rot = g.sides == 4 ? 45.f : g.sides == 3 ? 0.f : -90.f;
      const float radius = g.sides == 4 ? 50.f : g.sides == 3 ? 46.f : 42.f;
      c.FillPolygon(kelvra::PixelCanvas::RegularPolygon({48, 52}, radius, g.sides, rot), shade);
      c.FillPolygon(kelvra::PixelCanvas::RegularPolygon(centre, radius, g.sides, rot), g.color);
    }
    c.FillEllipse({36, 34}, {12, 7}, Color{255, 255, 255, 140});
    kelvra::Sprites::Register(g.name, std::move(c));
  }
}

Node& Spinner(Node& parent, const std::string& name, const Rect& rect) {
  Node& n = parent.AddChild(name);
  kelvra::Layout::Place(n, rect);
  n.AddComponent<kelvra::Image>("theme/spinner");
  auto& spin = n.AddComponent<kelvra::Spinner>();
  spin.degreesPerSec = 360;
  spin.stepDegrees = 30;
  return n;
}

kelvra::Text& FieldLabel(Node& panel, const std::string& name, const std::string& text, float y) {
  return Theme::Label(panel, name, text, {70, y, 480, 40}, Theme::kSmallPx, Theme::kTextDark,
                      kelvra::TextAlign::Left);
}

void Swell(Node& node) {
  auto& swell = node.AddComponent<UI_TweenEffect>();
  swell.autoPlay = true;
  swell.disableAfterAutoplay = false;
  swell.m_Duration = 0.35f;
  swell.m_Easing = kelvra::Ease::OutBack;
}

void BuildHeader(Node& menu) {
  Theme::Title(menu, "Logo", "Kelvra Match", {0, 90, 720, 110}, 84);
  for (int i = 0; i < 5; ++i) {
    Theme::Image(menu, "Gem" + std::to_string(i), "login/gem" + std::to_string(i),
                 {150.f + i * 90.f, 215.f + (i % 2) * 14.f, 64, 64});
  }
}

void BuildLoading(Node& parent) {
  Node& loading = parent.AddChild("Loading");
  kelvra::Layout::Stretch(loading);
  Spinner(loading, "Spinner", {310, 700, 100, 100});
  Theme::Title(loading, "Text", "Loading...", {0, 820, 720, 70}, Theme::kHeadingPx);
}

void BuildLoginPanel(Node& parent, MainMenuUI& menu) {
  Node& panel = Theme::Panel(parent, "Login", Theme::Centered(parent, {620, 800}, {0, 110}));
  Theme::Title(panel, "Title", "Sign in", {0, 30, 620, 80}, Theme::kHeadingPx);
  FieldLabel(panel, "UsernameLabel", "User name", 130);
  Theme::InputField(panel, "Username", "Your user name", {60, 172, 500, 90}).characterLimit = 64;
  FieldLabel(panel, "PasswordLabel", "Password", 282);
  Theme::InputField(panel, "Password", "Your password", {60, 324, 500, 90}, true).characterLimit = 128;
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
  Theme::InputField(panel, "Username", "Pick a user name", {60, 152, 500, 86}).characterLimit = 64;
  FieldLabel(panel, "EmailLabel", "E-mail", 250);
  Theme::InputField(panel, "Email", "you@gmail.com", {60, 290, 500, 86}).characterLimit = 128;
  FieldLabel(panel, "PasswordLabel", "Password (5 or more characters)", 388);
  Theme::InputField(panel, "Password", "Pick a password", {60, 428, 500, 86}, true).characterLimit = 128;
  Theme::Label(panel, "Warning", "", {40, 524, 540, 90}, Theme::kSmallPx, kWarningRed);
  Theme::Button(panel, "CreateButton", "Create account", {60, 624, 500, 112}, Theme::ButtonStyle::Green);
  Spinner(panel, "Processing", {480, 648, 64, 64}).SetActive(false);
  kelvra::Button& back = Theme::Button(panel, "Back", "Back", {160, 760, 300, 90}, Theme::ButtonStyle::Gray);
  back.onClick.ConnectForever([&menu] { menu.ShowLogin(); });
  panel.SetActive(false);
}

void BuildModeSelection(Node& parent, MainMenuUI& menu) {
  Node& mode = parent.AddChild("ModeSelection");
  kelvra::Layout::Stretch(mode);
  Node& main = Theme::Panel(mode, "Main", Theme::Centered(mode, {600, 700}, {0, 110}));
  Theme::Label(main, "Welcome", "Welcome back,", {0, 40, 600, 50}, Theme::kBodyPx);
  Theme::Title(main, "PlayerName", "", {0, 92, 600, 80}, Theme::kHeadingPx);
  Node& coins = Theme::Panel(main, "Coins", {50, 185, 250, 90}, Theme::PanelStyle::Cream);
  Theme::Image(coins, "Icon", "login/coin", {16, 12, 56, 56});
  Theme::Label(coins, "Amount", "0", {80, 15, 160, 60}, Theme::kHeadingPx, Theme::kTextDark,
               kelvra::TextAlign::Left);
  LifesUI::Build(main, GameType::Campaign, 320, 185);
  Theme::Button(main, "Campaign", "Campaign", {80, 300, 440, 114}, Theme::ButtonStyle::Green);
  Theme::Button(main, "Tournament", "Tournament", {80, 432, 440, 114}, Theme::ButtonStyle::Orange);
  // Shown for a moment when a mode has nothing to open yet.
  Theme::Label(main, "Notice", "Tournaments are coming soon!", {40, 552, 520, 40}, Theme::kSmallPx)
      .node().SetActive(false);
  kelvra::Button& logout =
      Theme::Button(main, "Logout", "Log out", {200, 604, 200, 76}, Theme::ButtonStyle::Gray);
  logout.onClick.ConnectForever([&menu] { menu.ShowLogoutConfirmation(true); });

  Node& board = Theme::Panel(mode, "Leaderboard", Theme::Centered(mode, {600, 500}, {0, 110}));
  Theme::Title(board, "Title", "Leaderboards", {0, 40, 600, 80}, Theme::kHeadingPx);
  Theme::Button(board, "Back", "Back", {150, 360, 300, 100}, Theme::ButtonStyle::Gray);
  board.SetActive(false);
  mode.SetActive(false);
}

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

void BuildLogoutConfirmation(Node& menuNode, MainMenuUI& menu) {
  Node& window = menuNode.AddChild("LogoutConfirmation");
  window.SetSortingOrder(kConfirmOrder);
  kelvra::Layout::Stretch(window);
  Theme::Dim(window);
  Node& frame = Theme::Panel(window, "Frame", Theme::Centered(window, {620, 460}));
  Theme::Title(frame, "Title", "Log out?", {0, 40, 620, 80}, Theme::kHeadingPx);
  Theme::Label(frame, "Text", "You will need your password to sign in again.", {60, 140, 500, 130});
  kelvra::Button& cancel =
      Theme::Button(frame, "Cancel", "Cancel", {50, 310, 250, 110}, Theme::ButtonStyle::Gray);
  kelvra::Button& yes = Theme::Button(frame, "Yes", "Log out", {320, 310, 250, 110}, Theme::ButtonStyle::Red);
  cancel.onClick.ConnectForever([&menu] { menu.ShowLogoutConfirmation(false); });
  yes.onClick.ConnectForever([&menu] { menu.Logout(); });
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
    menu.parent = &parent;
#ifndef NDEBUG
    menu.bypassKelvraLogin = LaunchOptions::Current().debugLogin;
#endif
    BuildLoading(parent);
    BuildLoginPanel(parent, menu);
    BuildRegisterPanel(parent, menu);
    BuildModeSelection(parent, menu);
    BuildRegisterConfirmation(menuNode);
    BuildLogoutConfirmation(menuNode, menu);
    NeedUpdatePopup::Build(menuNode);
    BuildMenuShops(scene);
  }
  BuildSharedOverlays(scene);
}

}  // namespace KelvraMatch
