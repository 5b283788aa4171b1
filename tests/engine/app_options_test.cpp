#include <gtest/gtest.h>

#include <SDL.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <vector>

#include "engine/app/Application.h"
#include "engine/app/ProgramOptions.h"
#include "engine/core/Engine.h"
#include "engine/core/Input.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/ScrollList.h"

using namespace kelvra;

namespace {

std::optional<std::string> Parse(std::vector<const char*> args, ProgramOptions& o) {
  args.insert(args.begin(), "kelvra-match");
  return ParseProgramOptions(static_cast<int>(args.size()), args.data(), o);
}

TEST(ProgramOptions, ReadsEveryOption) {
  ProgramOptions o;
  ASSERT_FALSE(Parse({"--server", "https://kelvra.example", "--data-dir", "/tmp/p", "--headless", "--screenshot",
                      "a.png", "--frames", "7", "--script", "s.txt", "--level", "3", "--tournament-level", "2",
                      "--seed", "18446744073709551615", "--verbose"},
                     o));
  EXPECT_TRUE(o.verbose);
  EXPECT_EQ(o.serverUrl, "https://kelvra.example");
  EXPECT_EQ(o.dataDir, "/tmp/p");
  EXPECT_TRUE(o.headless);
  EXPECT_EQ(o.screenshotPath, "a.png");
  EXPECT_EQ(o.frames, 7);
  EXPECT_EQ(o.scriptPath, "s.txt");
  EXPECT_EQ(o.level, 3);
  EXPECT_EQ(o.tournamentLevel, 2);
  EXPECT_EQ(o.seed, 18446744073709551615ull);

  ProgramOptions defaults;
  ASSERT_FALSE(Parse({}, defaults));
  EXPECT_EQ(defaults.dataDir, "") << "no folder given: the program takes DefaultDataDir()";
  EXPECT_FALSE(defaults.serverUrl || defaults.level || defaults.seed || defaults.headless || defaults.verbose);
}

// Development traces stay off the terminal unless the run is verbose; the log's captures (the
// tests, the scripts' checks) hear them either way.
TEST(LogTraces, ReachTheTerminalOnlyInAVerboseRun) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::fflush(stderr);
  const int savedErr = ::dup(2);
  ::dup2(fds[1], 2);
  LogCapture capture;
  Log::SetEcho(true);
  Log::Trace("OnLifeChanged Campaign : 0");
  Log::Write("a line for the player");
  Log::SetVerbose(true);
  Log::Trace("RunAdminAPI: GetTournamentList, data: ");
  Log::SetVerbose(false);
  Log::SetEcho(false);
  std::fflush(stderr);
  ::dup2(savedErr, 2);
  ::close(savedErr);
  ::close(fds[1]);
  std::string terminal;
  char buf[512];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) terminal.append(buf, static_cast<std::size_t>(n));
  ::close(fds[0]);
  EXPECT_EQ(terminal, "a line for the player\nRunAdminAPI: GetTournamentList, data: \n");
  EXPECT_TRUE(capture.Contains("OnLifeChanged Campaign : 0"));
  EXPECT_EQ(capture.Lines().size(), 3u);
}

TEST(ProgramOptions, DataFolderDefaultsToTheDesktopsDataFolder) {
  struct Case {
    const char* xdg;
    const char* home;
    const char* want;
  };
  const Case cases[] = {
      {"/home/ann/.data", "/home/ann", "/home/ann/.data/kelvra-match"},
      {nullptr, "/home/ann", "/home/ann/.local/share/kelvra-match"},
      {"", "/home/ann", "/home/ann/.local/share/kelvra-match"},
      {"relative/data", "/home/ann", "/home/ann/.local/share/kelvra-match"},  // not absolute: ignored
      {nullptr, nullptr, "./data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(DefaultDataDir(c.xdg, c.home), c.want);
  }
}

TEST(ProgramOptions, RejectsBadValuesWithAClearReason) {
  struct Case {
    std::vector<const char*> args;
    const char* error;
  };
  const Case cases[] = {
      {{"--frames", "0"}, "--frames needs a count of at least 1"},
      {{"--frames", "5x"}, "--frames needs a count of at least 1"},
      {{"--level"}, "--level needs a level number of at least 1"},
      {{"--tournament-level", "-2"}, "--tournament-level needs a level number of at least 1"},
      {{"--seed", "abc"}, "--seed needs a whole number"},
      {{"--server", ""}, "--server needs a URL"},
      {{"--fullscreen"}, "unknown option --fullscreen"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    ProgramOptions o;
    EXPECT_EQ(Parse(c.args, o), c.error);
  }
}

TEST(ProgramOptions, ServerAddressPrecedence) {
  const auto dir = std::filesystem::temp_directory_path() / "kelvra_options_test";
  std::filesystem::create_directories(dir);
  const std::string empty = (dir / "none").string();
  {
    std::ofstream ini(dir / "settings.ini");
    ini << "# local settings\n; old = style\nvolume=3\n  server_url = http://10.0.0.5:8787/  \n";
  }
  const std::string def = "http://127.0.0.1:8787";
  struct Case {
    const char* name;
    std::optional<std::string> flag;
    const char* env;
    std::string dataDir;
    std::string want;
  };
  const Case cases[] = {
      {"flag wins", "http://flag:1/", "http://env:2", dir.string(), "http://flag:1"},
      {"then the environment", std::nullopt, "http://env:2", dir.string(), "http://env:2"},
      {"then settings.ini", std::nullopt, nullptr, dir.string(), "http://10.0.0.5:8787"},
      {"empty environment is unset", std::nullopt, "", dir.string(), "http://10.0.0.5:8787"},
      {"then the default", std::nullopt, nullptr, empty, def},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ResolveServerUrl(c.flag, c.env, c.dataDir, def), c.want);
  }
  EXPECT_EQ(ReadSetting((dir / "settings.ini").string(), "old"), std::nullopt);  // a comment
  EXPECT_EQ(ReadSetting((dir / "settings.ini").string(), "volume"), "3");
  std::filesystem::remove_all(dir);
}

// The event pump: SDL events become kelvra::Input as game code reads it.
// While the page is hidden the program is suspended: frames update and draw nothing, and the time
// away does not reach the game as one long frame.
TEST(ApplicationLoop, SuspendedFramesUpdateNothingAndTheTimeAwayIsNoFrameTime) {
  Log::SetEcho(false);
  ApplicationOptions opts;
  opts.headless = true;
  Application app(opts);
  ASSERT_EQ(app.Open(), 0);
  app.AddBusyCheck([] { return true; });  // something in flight: every frame the page offers steps
  int updates = 0;
  double longest = 0;
  app.engine().framePollers().ConnectForever([&] {
    ++updates;
    longest = std::max(longest, static_cast<double>(Time::UnscaledDelta()));
  });
  for (int i = 0; i < 3; ++i) ASSERT_FALSE(app.StepFrame(false));
  EXPECT_EQ(updates, 3);
  app.SetSuspended(true);
  for (int i = 0; i < 3; ++i) ASSERT_FALSE(app.StepFrame(false));
  EXPECT_EQ(updates, 3);
  SDL_Delay(150);  // away longer than the longest frame
  app.SetSuspended(false);
  longest = 0;
  ASSERT_FALSE(app.StepFrame(false));
  EXPECT_EQ(updates, 4);
  EXPECT_LT(longest, 0.05);
}

// A frame after a wait the loop chose itself (nothing moving) counts the whole wait (and no more
// than the longest frame beyond it): an idle screen's clocks and routines keep real
// time (they ran at 0.1 s per 0.25 s idle wait, so a countdown ticked every 2.5 s).
TEST(ApplicationLoop, AnIdleWaitCountsInFull) {
  Log::SetEcho(false);
  ApplicationOptions opts;
  opts.headless = true;
  opts.idleWaitSec = 0.3;
  opts.maxFrameDtSec = 0.1;
  Application app(opts);
  ASSERT_EQ(app.Open(), 0);
  double longest = 0;
  app.engine().framePollers().ConnectForever([&] { longest = std::max(longest, static_cast<double>(Time::UnscaledDelta())); });
  for (int i = 0; i < 4; ++i) ASSERT_FALSE(app.StepFrame(true));  // the first frames draw; then it idles
  EXPECT_GT(longest, 0.25);
  EXPECT_LE(longest, 0.3 + 0.1 + 1e-6);
}

// Frames the browser offers (StepFrame(false)) follow the desktop's pacing: with nothing moving,
// or only a drawn animation and nobody touching, they are skipped until the next step is due; an
// event steps at once, and a finger resting on the screen keeps the full rate.
TEST(ApplicationLoop, BrowserFramesStepOnlyWhenTheDesktopWould) {
  Log::SetEcho(false);
  struct Case {
    const char* name;
    bool animating;  // something redraws every frame (a hint's pulse)
    bool fingerDown;
    int wantSteps;   // of five frames offered after the first
  };
  const Case cases[] = {
      {"a still screen waits for the next timed work", false, false, 0},
      {"a pulse alone waits for the next calm frame", true, false, 0},
      {"a finger held down keeps the full rate", true, true, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ApplicationOptions opts;
    opts.headless = true;
    opts.idleWaitSec = 1000;  // far away: no due step within the test
    opts.calmAfterSec = 0;
    opts.calmFrameSec = 1000;
    Application app(opts);
    ASSERT_EQ(app.Open(), 0);
    int steps = 0;
    app.engine().framePollers().ConnectForever([&] {
      ++steps;
      if (c.animating) Engine::RequestRedraw();
    });
    SDL_Event e{};
    if (c.fingerDown) {
      e.type = SDL_FINGERDOWN;
      e.tfinger.fingerId = 1;
      app.HandleEvent(e);
    }
    ASSERT_FALSE(app.StepFrame(false));
    ASSERT_EQ(steps, 1);
    for (int i = 0; i < 5; ++i) ASSERT_FALSE(app.StepFrame(false));
    EXPECT_EQ(steps, 1 + c.wantSteps);
    // Input wakes a waiting loop at once.
    Input::PushPointerMove({10, 10});
    const int before = steps;
    ASSERT_FALSE(app.StepFrame(false));
    EXPECT_EQ(steps, before + 1);
    Input::Reset();
  }
}

TEST(ApplicationEvents, MouseTouchKeysAndTextReachInput) {
  Log::SetEcho(false);
  ApplicationOptions opts;
  opts.headless = true;
  Application app(opts);
  ASSERT_EQ(app.Open(), 0);
  auto step = [&] { app.engine().Step(1.0 / 60); };
  SDL_Event e{};

  e.type = SDL_MOUSEMOTION;  // hover without a press is ignored
  e.motion.x = 5;
  e.motion.y = 6;
  app.HandleEvent(e);
  step();
  EXPECT_FALSE(Input::AnyEventThisFrame());

  e = {};
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.x = 100;
  e.button.y = 200;
  app.HandleEvent(e);
  e.type = SDL_MOUSEBUTTONUP;
  e.button.which = SDL_TOUCH_MOUSEID;  // SDL's copy of a touch: the finger events carry it
  app.HandleEvent(e);
  step();
  EXPECT_TRUE(Input::PointerDown());
  EXPECT_TRUE(Input::PointerHeld());
  EXPECT_EQ(Input::PointerPosition(), Vec2(100, 200));

  e = {};
  e.type = SDL_MOUSEBUTTONUP;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.x = 110;
  e.button.y = 210;
  app.HandleEvent(e);
  step();
  EXPECT_TRUE(Input::PointerUp());
  EXPECT_FALSE(Input::PointerHeld());

  // Touch: the first finger is the pointer, in normalised window coordinates.
  e = {};
  e.type = SDL_FINGERDOWN;
  e.tfinger.fingerId = 4;
  e.tfinger.x = 0.5f;
  e.tfinger.y = 0.25f;
  app.HandleEvent(e);
  e.tfinger.fingerId = 5;  // a second finger is ignored
  e.tfinger.x = 0.9f;
  app.HandleEvent(e);
  step();
  EXPECT_TRUE(Input::PointerDown());
  EXPECT_EQ(Input::PointerPosition(), Vec2(360, 320));

  e = {};
  e.type = SDL_KEYDOWN;
  e.key.keysym.sym = SDLK_AC_BACK;  // the phone's back key is Escape
  app.HandleEvent(e);
  e = {};
  e.type = SDL_TEXTINPUT;
  std::snprintf(e.text.text, sizeof e.text.text, "%s", "é!");
  app.HandleEvent(e);
  step();
  EXPECT_TRUE(Input::KeyDown(Key::Escape));
  EXPECT_EQ(Input::Text(), "é!");

  // The mouse wheel scrolls the list under the mouse: towards the player (y < 0) down, and back.
  ScrollList& list = ScrollList::Create(app.engine().Root(), "List", {360, 640}, {400, 300});
  for (int i = 0; i < 12; ++i) list.AddItem("Item" + std::to_string(i), {400, 80});
  step();
  e = {};
  e.type = SDL_MOUSEWHEEL;
  e.wheel.y = -1;
  e.wheel.preciseY = -1;
  e.wheel.mouseX = 360;
  e.wheel.mouseY = 640;
  app.HandleEvent(e);
  step();
  EXPECT_EQ(list.scrollOffset(), EventSystem::kWheelNotchPx);
  e.wheel.y = 2;
  e.wheel.preciseY = 2;
  app.HandleEvent(e);
  step();
  EXPECT_EQ(list.scrollOffset(), 0);
  e.wheel.mouseX = 10;  // beside the list
  e.wheel.y = -1;
  e.wheel.preciseY = -1;
  app.HandleEvent(e);
  step();
  EXPECT_EQ(list.scrollOffset(), 0);

  e = {};
  e.type = SDL_QUIT;
  app.HandleEvent(e);
  EXPECT_EQ(app.Run(), 0);  // a quit before the loop ends it at once
}

}  // namespace

namespace {

// A loaded machine's virtual display may refuse the first connection for a moment.
int OpenWindow(Application& app) {
  int status = app.Open();
  for (int i = 0; i < 5 && status == Application::kNoDisplayStatus; ++i) {
    SDL_Delay(500);
    status = app.Open();
  }
  return status;
}

// A display that is not there yet leaves nothing behind: the next try finds it (SDL's fallback
// driver from the failed try is let go, not handed out again).
TEST(ApplicationWindow, AnOpenThatFoundNoDisplayFindsItOnTheNextTry) {
  if (!std::getenv("DISPLAY") || !*std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
  Log::SetEcho(false);
  const std::string display = std::getenv("DISPLAY");
  ApplicationOptions opts;
  Application app(opts);
  ::setenv("DISPLAY", ":4093", 1);  // no server there
  EXPECT_EQ(app.Open(), Application::kNoDisplayStatus);
  ::setenv("DISPLAY", display.c_str(), 1);
  EXPECT_EQ(OpenWindow(app), 0);
  EXPECT_NE(app.window(), nullptr);
}

// The window keeps its size, position and full-screen state between runs, and F11 toggles full
// screen. Needs a display (the suite runs this under Xvfb); without one it says so and passes.
TEST(ApplicationWindow, F11TogglesFullScreenAndTheWindowComesBackAsItWasLeft) {
  if (!std::getenv("DISPLAY") || !*std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
  Log::SetEcho(false);
  const auto dir = std::filesystem::temp_directory_path() / ("kelvra-window-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  ApplicationOptions opts;
  opts.windowStatePath = (dir / "window.ini").string();
  // Feeds the window's events to the program until want() holds (the X server answers in its own
  // time), at most 5 seconds; then a little longer, so late events have arrived too.
  auto pump = [](Application& app, const std::function<bool()>& want = [] { return true; }) {
    for (int i = 0; i < 500 && !want(); ++i) {
      SDL_PumpEvents();
      SDL_Event e;
      while (SDL_PollEvent(&e)) app.HandleEvent(e);
      SDL_Delay(10);
    }
    for (int i = 0; i < 10; ++i) {
      SDL_PumpEvents();
      SDL_Event e;
      while (SDL_PollEvent(&e)) app.HandleEvent(e);
      SDL_Delay(10);
    }
  };
  auto sizeIs = [](Application& app, int w, int h) {
    return [&app, w, h] {
      int ww = 0, wh = 0;
      SDL_GetWindowSize(app.window(), &ww, &wh);
      return ww == w && wh == h;
    };
  };
  auto f11 = [](Application& app) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = SDLK_F11;
    app.HandleEvent(e);
  };
  {
    Application app(opts);
    ASSERT_EQ(OpenWindow(app), 0);
    pump(app);
    EXPECT_EQ(app.windowState().width, opts.windowWidth) << "the first run opens at the default size";
    SDL_Window* w = app.window();
    ASSERT_NE(w, nullptr);
    SDL_SetWindowSize(w, 600, 900);
    SDL_SetWindowPosition(w, 40, 30);
    pump(app, sizeIs(app, 600, 900));
    f11(app);
    pump(app, [&] { return !sizeIs(app, 600, 900)(); });
    EXPECT_TRUE(app.Fullscreen());
    f11(app);
    pump(app, sizeIs(app, 600, 900));
    EXPECT_FALSE(app.Fullscreen());
    int ww = 0, wh = 0;
    SDL_GetWindowSize(w, &ww, &wh);
    EXPECT_EQ(ww, 600) << "back from full screen at the size it had";
    EXPECT_EQ(wh, 900);
  }
  const auto saved = WindowState::Read(opts.windowStatePath);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->width, 600);
  EXPECT_EQ(saved->height, 900);
  EXPECT_FALSE(saved->fullscreen);
  {
    Application app(opts);
    ASSERT_EQ(OpenWindow(app), 0);
    pump(app, sizeIs(app, 600, 900));
    int ww = 0, wh = 0;
    SDL_GetWindowSize(app.window(), &ww, &wh);
    EXPECT_EQ(ww, 600) << "the next run opens as the window was left";
    EXPECT_EQ(wh, 900);
    f11(app);  // left in full screen: the next run starts in full screen
  }
  ASSERT_TRUE(WindowState::Read(opts.windowStatePath));
  EXPECT_TRUE(WindowState::Read(opts.windowStatePath)->fullscreen);
  EXPECT_EQ(WindowState::Read(opts.windowStatePath)->width, 600) << "the normal size is kept while full screen";
  std::filesystem::remove_all(dir);
}

// A window.ini edited by hand (or left by a larger screen): a size beyond the display opens at
// the display's size, a position far off it (one that overflowed when measured) on it, and what
// is kept at the end is what was shown.
TEST(ApplicationWindow, AKeptSizeAndPlaceBeyondTheDisplayAreFittedToIt) {
  if (!std::getenv("DISPLAY") || !*std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
  Log::SetEcho(false);
  const auto dir = std::filesystem::temp_directory_path() / ("kelvra-window-fit-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  ApplicationOptions opts;
  opts.windowStatePath = (dir / "window.ini").string();
  struct Case {
    const char* name;
    const char* file;
  } cases[] = {
      {"too large", "width=16384\nheight=16384\nfullscreen=0\n"},
      {"far off to the right", "width=600\nheight=900\nx=2147483647\ny=5\nfullscreen=0\n"},
      {"far off to the left", "width=600\nheight=900\nx=-2147483647\ny=-2147483647\nfullscreen=0\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(opts.windowStatePath) << c.file;
    {
      Application app(opts);
      ASSERT_EQ(OpenWindow(app), 0);
      SDL_Rect bounds;
      ASSERT_EQ(SDL_GetDisplayBounds(0, &bounds), 0);
      int w = 0, h = 0, x = 0, y = 0;
      SDL_GetWindowSize(app.window(), &w, &h);
      SDL_GetWindowPosition(app.window(), &x, &y);
      EXPECT_LE(w, bounds.w);
      EXPECT_LE(h, bounds.h);
      EXPECT_GE(x + w / 2, bounds.x);
      EXPECT_LT(x + w / 2, bounds.x + bounds.w);
      EXPECT_LE(app.windowState().width, bounds.w);
      EXPECT_LE(app.windowState().height, bounds.h);
    }
    const auto kept = WindowState::Read(opts.windowStatePath);
    ASSERT_TRUE(kept);
    EXPECT_LT(kept->width, 16384);
    EXPECT_LT(kept->height, 16384);
    EXPECT_GT(kept->x, -100000);
    EXPECT_LT(kept->x, 100000);
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
