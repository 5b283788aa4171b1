#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/app/ScriptPlayer.h"
#include "engine/core/Engine.h"
#include "engine/core/Math.h"
#include "engine/gfx/DirtyRegion.h"
#include "engine/gfx/Renderer.h"

struct SDL_Window;
union SDL_Event;

namespace kelvra {

class HeadlessRenderer;
class SdlRenderer;

struct ApplicationOptions {
  std::string title = "Kelvra Match";
  int windowWidth = 450;      // portrait, about a phone's shape
  int windowHeight = 800;
  bool headless = false;      // no window: a software surface of the canvas size
  std::string screenshotPath; // render screenshotFrames frames, write this PNG, exit
  int screenshotFrames = 0;
  std::string scriptPath;     // play this test script
  Color clearColor{26, 22, 44, 255};
  double maxFrameDtSec = 0.1; // longer frames (a stall, a breakpoint) count as this much
  double frameSec = 1.0 / 60.0;
  double idleWaitSec = 0.25;  // longest sleep while nothing moves
  // Calm frames: when the player has not touched anything for calmAfterSec and only drawn
  // animations move (a hint's pulse; no routine is due, no request is in flight), frames come
  // every calmFrameSec instead of every frameSec (0: never calm). Any input restores the rate.
  double calmFrameSec = 1.0 / 12.0;
  double calmAfterSec = 2.0;
  // Where the window's size, position and full-screen state are kept between runs ("": nowhere).
  std::string windowStatePath;
};

// The window as the player left it: size and position of the normal window, and full screen.
struct WindowState {
  int x = 0, y = 0, width = 0, height = 0;
  bool positioned = false;   // x, y hold a position (else the window is centred)
  bool fullscreen = false;
  static std::optional<WindowState> Read(const std::string& path);
  bool Write(const std::string& path) const;
};

// The program shell: the SDL window (or the headless surface), the event pump that feeds
// kelvra::Input in canvas coordinates, and the frame loop. The loop steps the engine with real
// time, draws only when something asked for a redraw, paces to about 60 frames a second while
// anything moves and sleeps in SDL_WaitEventTimeout while nothing does.
class Application {
 public:
  // Exit status when there is no display to open a window on.
  static constexpr int kNoDisplayStatus = 2;
  static constexpr const char* kNoDisplayMessage =
      "kelvra-match: no display found (set DISPLAY or use --headless)";

  explicit Application(ApplicationOptions options);
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // Opens the window and renderer (or the headless renderer) and loads the script. Returns 0, or
  // the exit status to end with (the reason has been printed).
  int Open();
  // Runs until the window closes, Quit() is called, the screenshot is written or the script ends
  // (a failed script exits with 1). Returns the exit status.
  int Run();
  // One pass of that loop: events, one engine step and, with paceSelf, the wait until the next
  // frame. Returns the exit status once the program ends, nothing while it goes on. Run loops
  // over it; the browser calls it once per animation frame (paceSelf false: the browser paces,
  // and a frame that comes before the next step is due, with no input, does nothing: the same
  // calm and idle rates as the desktop).
  std::optional<int> StepFrame(bool paceSelf);
  // Seconds until the loop's next step is due (0: at the next frame). A browser may sleep that
  // long, or until input arrives.
  double SecondsUntilNextStep() const;
  void Quit(int status = 0);
  // While suspended (the page is hidden) frames only take the events: nothing updates or draws.
  void SetSuspended(bool suspended);
  bool suspended() const { return suspended_; }

  Engine& engine() { return *engine_; }
  Renderer* renderer() { return renderer_; }
  ScriptPlayer* script() { return script_.get(); }
  const ApplicationOptions& options() const { return options_; }

  // Keeps the loop at full rate while it returns true (e.g. HTTP transfers in flight).
  void AddBusyCheck(std::function<bool()> check) { busyChecks_.push_back(std::move(check)); }
  // Frames drawn and shown so far (a frame in which nothing visible changed is neither).
  std::uint64_t presentedFrames() const { return presentedFrames_; }
  // Draws a frame now and writes it as a PNG.
  bool TakeScreenshot(const std::string& path);

  // Maps an SDL event to kelvra::Input (public for the event-pump tests).
  void HandleEvent(const SDL_Event& e);
  // F11: full screen on the window's display, or back to the window as it was.
  void ToggleFullscreen();
  bool Fullscreen() const;
  const WindowState& windowState() const { return windowState_; }
  SDL_Window* window() const { return window_; }

 private:
  void DrawFrame();
  bool Busy() const;
  bool Calm() const;
  std::string BusyReasons() const;  // why the loop keeps the full frame rate, "" when idle
  // KELVRA_FRAME_STATS=1: one log line a second with step times and what keeps the loop awake.
  struct FrameStats {
    std::vector<double> stepsMs;
    int drawnFrames = 0;
    int partFrames = 0;  // of those, redrawn only in part
    double partArea = 0;  // the parts' share of the canvas, summed
    void Add(double stepMs, bool drawn, bool part, double partShare = 0);
    void Report(const std::string& busy);
  };
  int PumpEvents(bool mayWait, double waitSec);  // the number of events handled
  // The jobs of one StepFrame, in order.
  void StartLoop();
  bool TakeEvents(bool paceSelf);  // false: this frame is skipped (the next step is not due yet)
  bool StepEngine(std::chrono::steady_clock::time_point frameStart);  // true: the screenshot frame
  void RecordFrameStats(std::chrono::steady_clock::time_point frameStart, bool drawn);
  std::optional<int> EndStatus(bool shotFrame);
  void PlanNextFrame(bool paceSelf, std::chrono::steady_clock::time_point frameStart, bool drawn);
  struct LoopState;
  std::unique_ptr<LoopState> loop_;
  void RememberWindow();   // the normal window's size and position, while it is not full screen
  void SaveWindowState();

  ApplicationOptions options_;
  std::chrono::steady_clock::time_point startTime_ = std::chrono::steady_clock::now();
  std::unique_ptr<Engine> engine_;
  std::unique_ptr<Renderer> ownedRenderer_;
  Renderer* renderer_ = nullptr;
  SdlRenderer* windowRenderer_ = nullptr;
  HeadlessRenderer* headlessRenderer_ = nullptr;
  SDL_Window* window_ = nullptr;
  bool sdlVideo_ = false;
  std::unique_ptr<ScriptPlayer> script_;
  std::vector<std::function<bool()>> busyChecks_;
  bool quit_ = false;
  bool suspended_ = false;
  int exitStatus_ = 0;
  std::string shotPath_;
  bool shotOk_ = false;
  long long activeFinger_ = -1;
  bool signalsInstalled_ = false;
  void (*previousSigint_)(int) = nullptr;
  void (*previousSigterm_)(int) = nullptr;
  bool mouseHeld_ = false;
  WindowState windowState_;
  // Frames redraw only the part of the window that changed since the last frame.
  double drewShare_ = 0;     // the part the last frame redrew, as a share of the canvas
  bool fullRedraw_ = true;   // the kept picture cannot be redrawn in part (yet)
  bool drewPart_ = false;    // the last frame was redrawn in part
  std::uint64_t presentedFrames_ = 0;
  std::vector<DrawItem> drawList_;
  std::vector<DrawSignature> signatures_, lastSignatures_;
  std::chrono::steady_clock::time_point lastInput_ = std::chrono::steady_clock::now();
};

}  // namespace kelvra
