#include "engine/app/Application.h"

#include <cmath>
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>

#include "engine/app/AppIcon.h"
#include "engine/app/ProgramOptions.h"
#include "engine/core/Input.h"
#include "engine/core/Log.h"
#include "engine/core/Scenes.h"
#include "engine/gfx/HeadlessRenderer.h"
#include "engine/gfx/PixelCanvas.h"
#include "engine/gfx/RenderScene.h"
#include "engine/gfx/SdlRenderer.h"
#include "engine/io/AtomicFile.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Layout.h"

namespace kelvra {
namespace {

using Clock = std::chrono::steady_clock;

std::optional<Key> MapKey(SDL_Keycode k) {
  switch (k) {
    case SDLK_ESCAPE:
    case SDLK_AC_BACK: return Key::Escape;  // the phone's back key
    case SDLK_BACKSPACE: return Key::Backspace;
    case SDLK_DELETE: return Key::Delete;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return Key::Return;
    case SDLK_TAB: return Key::Tab;
    case SDLK_LEFT: return Key::Left;
    case SDLK_RIGHT: return Key::Right;
    case SDLK_HOME: return Key::Home;
    case SDLK_END: return Key::End;
    case SDLK_u: return Key::U;  // a development shortcut of the campaign map
    default: return std::nullopt;  // printable keys arrive as text
  }
}

// Without DISPLAY or WAYLAND_DISPLAY there is nothing to show a window on (unless a video driver
// was chosen on purpose); checking first avoids the display libraries' own complaints.
bool DisplayLikely() {
#ifdef __EMSCRIPTEN__
  return true;  // the page's canvas
#endif
  for (const char* var : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"})
    if (const char* v = std::getenv(var); v && *v) return true;
  return false;
}

// SDL falls back to its "offscreen" and "dummy" drivers when no display works: a window there is
// invisible, so they count only when asked for by name.
bool RealVideoDriver(const char* driver) {
  if (!driver) return false;
  const std::string d = driver;
  if (d != "offscreen" && d != "dummy") return true;
  const char* wanted = std::getenv("SDL_VIDEODRIVER");
  return wanted && d == wanted;
}

// Ctrl+C or a termination request in a headless run ends the loop normally, so what the player
// has is saved (in a window, SDL turns these signals into SDL_QUIT itself).
volatile std::sig_atomic_t g_stopSignal = 0;
extern "C" void OnStopSignal(int) { g_stopSignal = 1; }

void SetWindowIcon(SDL_Window* window) {
  const PixelCanvas icon = AppIcon(64);
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(icon.pixels().data()), 64, 64, 32,
                                                      64 * 4, SDL_PIXELFORMAT_RGBA32);
  if (!s) return;
  SDL_SetWindowIcon(window, s);
  SDL_FreeSurface(s);
}

// The display that holds a corner of the rectangle's top strip, so a window put there can be
// grabbed (a monitor may have gone since the last run); -1 when none does. In 64 bits: a kept
// position may be anything an edited file says.
int DisplayUnder(long long x, long long y, long long w) {
  const int n = SDL_GetNumVideoDisplays();
  for (int i = 0; i < n; ++i) {
    SDL_Rect b;
    if (SDL_GetDisplayBounds(i, &b) != 0) continue;
    for (const long long px : {x + 20, x + w - 20}) {
      const long long py = y + 10;
      if (px >= b.x && px < static_cast<long long>(b.x) + b.w && py >= b.y && py < static_cast<long long>(b.y) + b.h)
        return i;
    }
  }
  return -1;
}

// A kept window no larger than the display it opens on (a window.ini saying 16384 x 16384 made
// a window of gigabytes, drawn at a quarter of a second a frame), and placed on it.
void FitToDisplay(WindowState& s) {
  int display = s.positioned ? DisplayUnder(s.x, s.y, s.width) : 0;
  if (display < 0) {
    s.positioned = false;
    display = 0;
  }
  SDL_Rect b;
  if (SDL_GetDisplayUsableBounds(display, &b) != 0 && SDL_GetDisplayBounds(display, &b) != 0) return;
  s.width = std::clamp(s.width, 180, std::max(180, b.w));
  s.height = std::clamp(s.height, 320, std::max(320, b.h));
  if (s.positioned) {
    s.x = static_cast<int>(std::clamp<long long>(s.x, b.x, static_cast<long long>(b.x) + std::max(0, b.w - s.width)));
    s.y = static_cast<int>(std::clamp<long long>(s.y, b.y, static_cast<long long>(b.y) + std::max(0, b.h - s.height)));
  }
}

}  // namespace

std::optional<WindowState> WindowState::Read(const std::string& path) {
  auto number = [&path](const char* key) -> std::optional<int> {
    auto v = ReadSetting(path, key);
    if (!v) return std::nullopt;
    try {
      return std::stoi(*v);
    } catch (...) {
      return std::nullopt;
    }
  };
  const auto w = number("width"), h = number("height");
  if (!w || !h || *w < 100 || *h < 100 || *w > 16384 || *h > 16384) return std::nullopt;
  WindowState s;
  s.width = *w;
  s.height = *h;
  const auto x = number("x"), y = number("y");
  s.positioned = x && y;
  s.x = x.value_or(0);
  s.y = y.value_or(0);
  s.fullscreen = number("fullscreen").value_or(0) != 0;
  return s;
}

bool WindowState::Write(const std::string& path) const {
  std::ostringstream out;
  out << "# The game window as it was last left.\n"
      << "width=" << width << "\nheight=" << height << "\n";
  if (positioned) out << "x=" << x << "\ny=" << y << "\n";
  out << "fullscreen=" << (fullscreen ? 1 : 0) << "\n";
  std::string error;
  return AtomicFile::Write(path, out.str(), 0644, error);
}

Application::Application(ApplicationOptions options)
    : options_(std::move(options)), engine_(std::make_unique<Engine>()) {
  engine_->render = [this] { DrawFrame(); };
}

Application::~Application() {
  SaveWindowState();
  if (signalsInstalled_) {
    std::signal(SIGINT, previousSigint_ == SIG_ERR ? SIG_DFL : previousSigint_);
    std::signal(SIGTERM, previousSigterm_ == SIG_ERR ? SIG_DFL : previousSigterm_);
  }
  script_.reset();
  engine_.reset();  // behaviours may still use the renderer while they are destroyed
  if (Renderer::Current() == renderer_) Renderer::SetCurrent(nullptr);
  ownedRenderer_.reset();
  if (window_) SDL_DestroyWindow(window_);
  if (sdlVideo_) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

int Application::Open() {
  if (options_.headless) {
    auto headless = std::make_unique<HeadlessRenderer>(HeadlessRenderer::Mode::Pixels);
    headless->SetRasterize(false);  // nobody sees the frames: draw pixels only for screenshots
    headlessRenderer_ = headless.get();
    ownedRenderer_ = std::move(headless);
    g_stopSignal = 0;
    previousSigint_ = std::signal(SIGINT, OnStopSignal);
    previousSigterm_ = std::signal(SIGTERM, OnStopSignal);
    signalsInstalled_ = true;
  } else {
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    if (!DisplayLikely() || SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
      std::fprintf(stderr, "%s\n", kNoDisplayMessage);
      return kNoDisplayStatus;
    }
    if (!RealVideoDriver(SDL_GetCurrentVideoDriver())) {
      // Let go of the fallback driver, so a later try looks for the display again.
      SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
      std::fprintf(stderr, "%s\n", kNoDisplayMessage);
      return kNoDisplayStatus;
    }
    sdlVideo_ = true;
    // The window comes back as the player left it, where that is still on a display.
    windowState_ = WindowState{0, 0, options_.windowWidth, options_.windowHeight, false, false};
    if (!options_.windowStatePath.empty())
      if (auto saved = WindowState::Read(options_.windowStatePath)) windowState_ = *saved;
    FitToDisplay(windowState_);
    const int x = windowState_.positioned ? windowState_.x : static_cast<int>(SDL_WINDOWPOS_CENTERED);
    const int y = windowState_.positioned ? windowState_.y : static_cast<int>(SDL_WINDOWPOS_CENTERED);
    window_ = SDL_CreateWindow(options_.title.c_str(), x, y, windowState_.width, windowState_.height,
                               SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI |
                                   (windowState_.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0));
    if (!window_) {
      SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
      sdlVideo_ = false;
      std::fprintf(stderr, "%s\n", kNoDisplayMessage);
      return kNoDisplayStatus;
    }
    SDL_SetWindowMinimumSize(window_, 180, 320);
    SetWindowIcon(window_);
    auto r = std::make_unique<SdlRenderer>(window_);
    if (!r->ok()) {
      std::fprintf(stderr, "kelvra-match: cannot draw in the window: %s\n", SDL_GetError());
      return 1;
    }
    windowRenderer_ = r.get();
    ownedRenderer_ = std::move(r);
    SDL_StartTextInput();
  }
  renderer_ = ownedRenderer_.get();
  Renderer::SetCurrent(renderer_);

  if (!options_.scriptPath.empty()) {
    script_ = std::make_unique<ScriptPlayer>();
    script_->onShot = [this](const std::string& path) { return TakeScreenshot(path); };
    script_->deadlineFrameSec = options_.frameSec;
    script_->waitingElsewhere = [this] {
      for (auto& check : busyChecks_)
        if (check()) return true;
      return false;
    };
    if (!script_->LoadFile(options_.scriptPath)) {
      std::fprintf(stderr, "kelvra-match: %s\n", script_->failure().c_str());
      return 1;
    }
    script_->Attach(*engine_);
  }
  if (!options_.screenshotPath.empty()) options_.screenshotFrames = std::max(1, options_.screenshotFrames);
  return 0;
}

bool Application::Fullscreen() const {
  return window_ && (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP;
}

void Application::ToggleFullscreen() {
  if (!window_) return;
  const bool full = !Fullscreen();
  if (full) RememberWindow();
  SDL_SetWindowFullscreen(window_, full ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  windowState_.fullscreen = full;
  if (!full) {
    // Back to the window as it was (not every window manager restores it by itself).
    SDL_SetWindowSize(window_, windowState_.width, windowState_.height);
    if (windowState_.positioned) SDL_SetWindowPosition(window_, windowState_.x, windowState_.y);
  }
  if (windowRenderer_) windowRenderer_->UpdateLayout();
  Engine::RequestRedraw();
}

void Application::RememberWindow() {
  if (!window_ || Fullscreen() ||
      (SDL_GetWindowFlags(window_) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_MAXIMIZED)) != 0)
    return;
  SDL_GetWindowSize(window_, &windowState_.width, &windowState_.height);
  SDL_GetWindowPosition(window_, &windowState_.x, &windowState_.y);
  windowState_.positioned = true;
}

void Application::SaveWindowState() {
  if (!window_ || options_.windowStatePath.empty()) return;
  RememberWindow();
  windowState_.fullscreen = Fullscreen();
  if (!windowState_.Write(options_.windowStatePath))
    Log::Write("window: cannot keep the window's size in " + options_.windowStatePath);
}

void Application::Quit(int status) {
  quit_ = true;
  exitStatus_ = status;
}

void Application::DrawFrame() {
  if (!renderer_) return;
  if (headlessRenderer_) headlessRenderer_->SetRasterize(!shotPath_.empty());
  // A taller window's canvas (a phone longer than 16:9): the scenes grow into it.
  if (windowRenderer_) windowRenderer_->UpdateLayout();
  Layout::FitToCanvasHeight(Renderer::CanvasHeight());
  CollectDrawList(engine_->Root(), drawList_);
  std::optional<std::vector<Rect>> parts;
  if (windowRenderer_) {
    // A frame in which nothing visible changed draws and presents nothing; otherwise only the
    // parts that changed since the last frame are drawn again (into the kept picture), where the
    // change can be told.
    SignDrawList(drawList_, signatures_);
    if (!fullRedraw_ && shotPath_.empty()) parts = ChangedRegions(lastSignatures_, signatures_);
    lastSignatures_.swap(signatures_);
    if (parts && parts->empty()) return;  // nothing to see changed
    fullRedraw_ = !windowRenderer_->SetPartialRedraw(parts ? &parts->front() : nullptr);
    if (fullRedraw_) parts.reset();
    windowRenderer_->AllowPieces(Calm());
  }
  drewPart_ = parts.has_value();
  drewShare_ = 1;
  if (parts) {
    drewShare_ = 0;
    for (const Rect& p : *parts) drewShare_ += static_cast<double>(p.w) * p.h;
    drewShare_ /= Renderer::kCanvasWidth * Renderer::CanvasHeight();
  }
  renderer_->BeginFrame(options_.clearColor);
  // Parts redrawn: only what reaches into each (the rest would be clipped away, but a software GL
  // still pays for every draw).
  if (!parts) {
    DrawItems(*renderer_, drawList_, lastSignatures_, nullptr);
  } else {
    for (std::size_t i = 0; i < parts->size(); ++i)
      if (i == 0 || windowRenderer_->BeginPart((*parts)[i], options_.clearColor))
        DrawItems(*renderer_, drawList_, lastSignatures_, &(*parts)[i]);
  }
  if (!shotPath_.empty()) {
    // Before presenting: a window's back buffer is undefined afterwards.
    shotOk_ = renderer_->SaveScreenshot(shotPath_);
    shotPath_.clear();
  }
  renderer_->EndFrame();
  ++presentedFrames_;
}

bool Application::TakeScreenshot(const std::string& path) {
  shotPath_ = path;
  shotOk_ = false;
  DrawFrame();
  shotPath_.clear();
  return shotOk_;
}

std::string Application::BusyReasons() const {
  std::string why;
  auto add = [&why](const char* r) { why += why.empty() ? r : std::string(" ") + r; };
  if (engine_->RedrawRequested()) add("redraw");
  if (engine_->HasTimedWork()) add("routines");
  if (script_ && script_->status() == ScriptPlayer::Status::Running) add("script");
  if (!options_.screenshotPath.empty()) add("screenshot");
  for (auto& check : busyChecks_)
    if (check()) {
      add("service");
      break;
    }
  return why;
}

bool Application::Busy() const { return !BusyReasons().empty(); }

bool Application::Calm() const {
  if (options_.calmFrameSec <= 0 || engine_->HasTimedWork() || !options_.screenshotPath.empty()) return false;
  if (std::chrono::duration<double>(Clock::now() - lastInput_).count() < options_.calmAfterSec) return false;
  if (mouseHeld_ || activeFinger_ >= 0) return false;  // a finger resting on the screen
  if (script_ && script_->status() == ScriptPlayer::Status::Running) return false;
  for (auto& check : busyChecks_)
    if (check()) return false;
  return true;
}

void Application::FrameStats::Add(double stepMs, bool drawn, bool part, double partShare) {
  stepsMs.push_back(stepMs);
  drawnFrames += drawn;
  if (drawn && part) partArea += partShare;
  partFrames += drawn && part;
}

void Application::FrameStats::Report(const std::string& busy) {
  if (stepsMs.empty()) return;
  std::vector<double> sorted = stepsMs;
  std::sort(sorted.begin(), sorted.end());
  char line[240];
  std::snprintf(line, sizeof line,
                "frames: %zu steps, %d drawn (%d in part, %.0f %% of the canvas each), step median %.2f ms, max %.2f ms; "
                "busy: %s",
                sorted.size(), drawnFrames, partFrames, partFrames ? 100 * partArea / partFrames : 0.0,
                sorted[sorted.size() / 2], sorted.back(), busy.empty() ? "no" : busy.c_str());
  Log::Write(line);
  stepsMs.clear();
  drawnFrames = 0;
  partFrames = 0;
  partArea = 0;
}

void Application::HandleEvent(const SDL_Event& e) {
  switch (e.type) {
    case SDL_MOUSEMOTION:
      if (!mouseHeld_) break;
      [[fallthrough]];
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP:
    case SDL_KEYDOWN:
    case SDL_TEXTINPUT:
    case SDL_MOUSEWHEEL:
      lastInput_ = Clock::now();
      break;
    case SDL_WINDOWEVENT:
      lastInput_ = Clock::now();
      fullRedraw_ = true;  // the window's own pixels may be gone (exposed, resized)
      break;
    default: break;
  }
  auto toCanvas = [this](float x, float y) {
    return windowRenderer_ ? windowRenderer_->WindowToCanvas({x, y}) : Vec2{x, y};
  };
  switch (e.type) {
    case SDL_QUIT: Quit(0); break;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_MOVED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) RememberWindow();
      if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_EXPOSED ||
          e.window.event == SDL_WINDOWEVENT_RESTORED) {
        if (windowRenderer_) windowRenderer_->UpdateLayout();
        Engine::RequestRedraw();
      }
      break;
    case SDL_MOUSEBUTTONDOWN:
      if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
      mouseHeld_ = true;
      Input::PushPointerDown(toCanvas(static_cast<float>(e.button.x), static_cast<float>(e.button.y)));
      break;
    case SDL_MOUSEMOTION:
      // Only drags matter (a phone has no hover); this keeps an idle window idle under the mouse.
      if (e.motion.which == SDL_TOUCH_MOUSEID || !mouseHeld_) break;
      Input::PushPointerMove(toCanvas(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)));
      break;
    case SDL_MOUSEBUTTONUP:
      if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT || !mouseHeld_) break;
      mouseHeld_ = false;
      Input::PushPointerUp(toCanvas(static_cast<float>(e.button.x), static_cast<float>(e.button.y)));
      break;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      // One finger is the pointer; others are ignored until it lifts.
      int ww = static_cast<int>(Renderer::kCanvasWidth), wh = static_cast<int>(Renderer::kCanvasHeight);
      if (window_) SDL_GetWindowSize(window_, &ww, &wh);
      const Vec2 p = toCanvas(e.tfinger.x * ww, e.tfinger.y * wh);
      const long long id = static_cast<long long>(e.tfinger.fingerId);
      if (e.type == SDL_FINGERDOWN && activeFinger_ < 0) {
        activeFinger_ = id;
        Input::PushPointerDown(p);
      } else if (id == activeFinger_) {
        if (e.type == SDL_FINGERMOTION) {
          Input::PushPointerMove(p);
        } else if (e.type == SDL_FINGERUP) {
          activeFinger_ = -1;
          Input::PushPointerUp(p);
        }
      }
      break;
    }
    case SDL_KEYDOWN:
      if (e.key.keysym.sym == SDLK_F11) {
        if (!e.key.repeat) ToggleFullscreen();
        break;
      }
      if (auto k = MapKey(e.key.keysym.sym)) Input::PushKey(*k);
      break;
    case SDL_TEXTINPUT: Input::PushText(e.text.text); break;
    case SDL_MOUSEWHEEL: {
      // Turning the wheel towards the player (y < 0) scrolls the list under the mouse down.
      float notches = -e.wheel.preciseY;
      if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
      if (notches != 0)
        EventSystem::PushWheel(toCanvas(static_cast<float>(e.wheel.mouseX), static_cast<float>(e.wheel.mouseY)), notches);
      break;
    }
    default: break;
  }
}

int Application::PumpEvents(bool mayWait, double waitSec) {
  if (!window_) {
    if (mayWait) std::this_thread::sleep_for(std::chrono::duration<double>(waitSec));
    return 0;
  }
  if (mayWait) SDL_WaitEventTimeout(nullptr, static_cast<int>(std::ceil(waitSec * 1000)));
  SDL_Event e;
  int handled = 0;
  for (; SDL_PollEvent(&e); ++handled) HandleEvent(e);
  return handled;
}

// What the frame loop carries from one frame to the next.
struct Application::LoopState {
  Clock::time_point last = Clock::now();  // when the last step began
  bool busy = true;
  int steps = 0;
  bool frameStats = false;
  FrameStats stats;
  Clock::time_point statsSince = Clock::now();
  bool sceneShown = false;
  double waitSec = 0;  // how long after the last step the next one may wait (0: not at all)
  Clock::time_point due = Clock::now();  // when the next step is due: the last one's end + waitSec
};

void Application::SetSuspended(bool suspended) {
  if (suspended_ == suspended) return;
  suspended_ = suspended;
  if (suspended || !loop_) return;
  loop_->last = Clock::now();  // the time away is no frame time
  fullRedraw_ = true;
  Engine::RequestRedraw();
}

int Application::Run() {
  for (;;)
    if (const auto status = StepFrame(true)) return *status;
}

std::optional<int> Application::StepFrame(bool paceSelf) {
  if (!renderer_) return 1;
  if (!loop_) StartLoop();
  if (quit_) return exitStatus_;
  const bool due = TakeEvents(paceSelf);
  if (quit_) return exitStatus_;
  if (!due || suspended_) return std::nullopt;
  const auto frameStart = Clock::now();
  const auto renderedBefore = engine_->renderedFrames();
  const bool shotFrame = StepEngine(frameStart);
  const bool drawn = engine_->renderedFrames() != renderedBefore;
  if (loop_->frameStats) RecordFrameStats(frameStart, drawn);
  if (const auto status = EndStatus(shotFrame)) return status;
  PlanNextFrame(paceSelf, frameStart, drawn);
  return std::nullopt;
}

double Application::SecondsUntilNextStep() const {
  if (!loop_ || loop_->waitSec <= 0) return 0;
  return std::max(0.0, std::chrono::duration<double>(loop_->due - Clock::now()).count());
}

void Application::StartLoop() {
  loop_ = std::make_unique<LoopState>();
  const char* statsEnv = std::getenv("KELVRA_FRAME_STATS");
  loop_->frameStats = statsEnv && *statsEnv && std::string(statsEnv) != "0";
}

// The desktop sleeps here until an event or the step that is due. A browser offers frames at its
// own rate: one that comes before the due step, with no input, is skipped (time still runs: the
// next step gets all of it).
bool Application::TakeEvents(bool paceSelf) {
  const LoopState& loop = *loop_;
  const int handled = PumpEvents(paceSelf && loop.waitSec > 0, loop.waitSec);
  if (g_stopSignal) Quit(0);
  if (paceSelf || loop.waitSec <= 0) return true;
  return handled > 0 || Input::HasPending() || Clock::now() >= loop.due;
}

bool Application::StepEngine(Clock::time_point frameStart) {
  LoopState& loop = *loop_;
  // A stall counts as at most maxFrameDtSec, but a wait the loop chose (an idle or calm screen)
  // counts in full: the game's clocks and timed routines keep real time while nothing moves.
  const double dt = std::min(std::chrono::duration<double>(frameStart - loop.last).count(),
                             options_.maxFrameDtSec + loop.waitSec);
  loop.last = frameStart;
  const bool shotFrame = !options_.screenshotPath.empty() && loop.steps + 1 >= options_.screenshotFrames;
  if (shotFrame) {
    shotPath_ = options_.screenshotPath;
    shotOk_ = false;
    Engine::RequestRedraw();
  }
  engine_->Step(dt);
  ++loop.steps;
  return shotFrame;
}

void Application::RecordFrameStats(Clock::time_point frameStart, bool drawn) {
  LoopState& loop = *loop_;
  const auto end = Clock::now();
  if (!loop.sceneShown && !Scenes::Active().empty() && drawn) {
    loop.sceneShown = true;
    char line[160];
    std::snprintf(line, sizeof line, "frames: first frame of \"%s\" drawn %.0f ms after start",
                  Scenes::Active().c_str(), std::chrono::duration<double, std::milli>(end - startTime_).count());
    Log::Write(line);
  }
  loop.stats.Add(std::chrono::duration<double, std::milli>(end - frameStart).count(), drawn, drewPart_, drewShare_);
  if (end - loop.statsSince >= std::chrono::seconds(1)) {
    loop.stats.Report(BusyReasons());
    loop.statsSince = end;
  }
}

// The run ends after the screenshot frame, and when the script has failed, quit or (headless)
// passed.
std::optional<int> Application::EndStatus(bool shotFrame) {
  if (shotFrame) {
    if (!shotPath_.empty()) TakeScreenshot(options_.screenshotPath);  // the frame was not drawn
    if (!shotOk_) {
      std::fprintf(stderr, "kelvra-match: cannot write the screenshot %s\n", options_.screenshotPath.c_str());
      return 1;
    }
    return 0;
  }
  if (!script_) return std::nullopt;
  switch (script_->status()) {
    case ScriptPlayer::Status::Failed:
      std::fprintf(stderr, "kelvra-match: script failed: %s\n", script_->failure().c_str());
      return 1;
    case ScriptPlayer::Status::Quit: return 0;
    case ScriptPlayer::Status::Passed:
      if (!window_) return 0;  // headless: nothing more can happen; a window stays for the player
      return std::nullopt;
    default: return std::nullopt;
  }
}

// Full rate while anything moves (something drawn this frame probably moves in the next one too),
// the calm rate when only a drawn animation does and nobody touches, and idle (until an event,
// the next timed routine or the longest idle wait) when nothing does.
void Application::PlanNextFrame(bool paceSelf, Clock::time_point frameStart, bool drawn) {
  LoopState& loop = *loop_;
  loop.busy = drawn || Busy();
  const auto now = Clock::now();
  if (!loop.busy)
    loop.waitSec = std::min(options_.idleWaitSec, engine_->SecondsUntilDue());
  else if (Calm())
    loop.waitSec = std::max(0.001, options_.calmFrameSec - std::chrono::duration<double>(now - frameStart).count());
  else
    loop.waitSec = 0;
  loop.due = now + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(loop.waitSec));
  if (paceSelf && loop.waitSec <= 0)
    std::this_thread::sleep_until(frameStart + std::chrono::duration<double>(options_.frameSec));
}

}  // namespace kelvra
