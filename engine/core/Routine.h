#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "engine/core/Portability.h"

namespace kelvra {

class RoutineRunner;
struct RoutineTask;

// What a suspended routine waits for. The runner resumes it at the matching point of the frame.
enum class WaitKind { None, GameSeconds, RealSeconds, NextFrame, EndOfFrame, FixedStep, Until };

// A timed routine written as a C++20 coroutine: `Routine Fall() { co_await WaitSeconds(0.1); ... }`.
// Started with Behaviour::StartRoutine, owned by that behaviour and stopped with it. A routine may
// `co_await` another Routine, which runs to its end before the caller continues. Write routines as
// member functions or free functions taking arguments by value, never as capturing lambdas: the
// captures die at the first suspension.
class [[nodiscard]] Routine {
 public:
  struct promise_type;
  using Handle = coro::coroutine_handle<promise_type>;

  struct FinalAwaiter {
    bool await_ready() noexcept { return false; }
    void await_suspend(Handle h) noexcept;
    void await_resume() noexcept {}
  };

  struct promise_type {
    RoutineTask* task = nullptr;             // the top-level task this frame runs in
    coro::coroutine_handle<> continuation;    // the routine awaiting this one, if nested
    Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
    coro::suspend_always initial_suspend() noexcept { return {}; }
    FinalAwaiter final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception();
  };

  Routine() = default;
  explicit Routine(Handle h) : handle_(h) {}
  Routine(Routine&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) {
      Destroy();
      handle_ = std::exchange(o.handle_, {});
    }
    return *this;
  }
  Routine(const Routine&) = delete;             // a routine has one owner: start(std::move(r))
  Routine& operator=(const Routine&) = delete;
  ~Routine() { Destroy(); }

  bool Valid() const { return static_cast<bool>(handle_); }
  bool Done() const { return !handle_ || handle_.done(); }

  // Awaiting a nested routine: it runs inside the caller's task until it finishes.
  bool await_ready() const noexcept { return Done(); }
  void await_suspend(Handle parent) noexcept;
  void await_resume() const noexcept {}

 private:
  friend class RoutineRunner;
  void Destroy() {
    if (handle_) std::exchange(handle_, {}).destroy();
  }
  Handle handle_;
};

// One running top-level routine: its root coroutine, the innermost coroutine now suspended, and
// what it waits for.
struct RoutineTask {
  Routine root;
  Routine::Handle leaf;
  WaitKind wait = WaitKind::None;
  double untilSec = 0;                 // GameSeconds / RealSeconds deadline
  std::uint64_t armedFrame = 0;        // frame in which the wait was set (NextFrame)
  std::function<bool()> condition;     // Until
  std::uint64_t id = 0;
  // Set when a nested routine starts or ends: the runner resumes the new leaf at once. (The
  // awaiters hand control back to the runner instead of transferring it directly, which would
  // need tail calls some WebAssembly engines lack.)
  bool handOver = false;
  bool running = false;
  bool killed = false;
};

// Identifies a started routine so its owner can stop it. Default is "no routine".
struct RoutineHandle {
  std::uint64_t id = 0;
  explicit operator bool() const { return id != 0; }
};

// The routines of one owner. Behaviour holds one; the engine calls Resume at fixed points of the frame.
class RoutineRunner {
 public:
  RoutineRunner() = default;
  RoutineRunner(const RoutineRunner&) = delete;
  RoutineRunner& operator=(const RoutineRunner&) = delete;
  ~RoutineRunner() { KillAll(); }

  // Runs the routine at once up to its first suspension (or its end).
  RoutineHandle Start(Routine routine);
  void Stop(RoutineHandle handle);
  bool IsRunning(RoutineHandle handle) const;
  void KillAll();
  // Resumes every routine whose wait is satisfied at this point of the frame.
  void Resume(WaitKind point) {
    if (!tasks_.empty()) ResumeTasks(point);
  }
  std::size_t Count() const;
  bool Empty() const { return tasks_.empty() || Count() == 0; }
  // Real seconds until some routine here must run: 0 when one waits on the next frame, step or a
  // condition; a large number when none waits on anything that time will bring.
  double SecondsUntilDue() const;

 private:
  void ResumeTasks(WaitKind point);
  void Run(RoutineTask& task);
  void Sweep();
  void MarkKilled(RoutineTask& task) {
    task.killed = true;
    anyKilled_ = true;
  }
  std::vector<std::unique_ptr<RoutineTask>> tasks_;
  int resumeDepth_ = 0;
  bool anyKilled_ = false;
};

// ---- Awaitables --------------------------------------------------------------------------------

namespace detail {
RoutineTask& TaskOf(Routine::Handle h);
struct WaitAwaiter {
  WaitKind kind;
  double value = 0;
  std::function<bool()> condition;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h);
  void await_resume() const noexcept {}
};
}  // namespace detail

// Seconds of game time (scaled by Time::Scale: never ends while the scale is 0).
detail::WaitAwaiter WaitSeconds(double seconds);
// Seconds of real time, not affected by the time scale.
detail::WaitAwaiter WaitRealSeconds(double seconds);
// The next frame's update.
detail::WaitAwaiter NextFrame();
// The end of this frame, after rendering.
detail::WaitAwaiter EndOfFrame();
// The next physics step (0.02 s of game time).
detail::WaitAwaiter NextFixedStep();
// Resumes in the first frame in which condition() holds (checked once per frame after Update).
detail::WaitAwaiter WaitUntil(std::function<bool()> condition);

}  // namespace kelvra
