#include "engine/core/Routine.h"

#include <algorithm>
#include <exception>

#include "engine/core/Log.h"
#include "engine/core/Time.h"

namespace kelvra {
namespace {
thread_local std::uint64_t g_nextRoutineId = 0;
}

// Without a continuation handOver stays false, so the loop in Run ends and finds the root done.
void Routine::FinalAwaiter::await_suspend(Handle h) noexcept {
  auto& p = h.promise();
  if (p.continuation) {
    // Back to the routine that awaited this one; it becomes the task's innermost coroutine again.
    p.task->leaf = Handle::from_address(p.continuation.address());
    p.task->handOver = true;
  }
}

// Swallows the exception after logging it, so the coroutine still reaches its final suspension; a
// routine awaiting it then continues as if it had ended normally.
void Routine::promise_type::unhandled_exception() {
  try {
    throw;
  } catch (const std::exception& e) {
    Log::Write(std::string("routine stopped by exception: ") + e.what());
  } catch (...) {
    Log::Write("routine stopped by unknown exception");
  }
}

void Routine::await_suspend(Handle parent) noexcept {
  auto& child = handle_.promise();
  child.task = parent.promise().task;
  child.continuation = parent;
  child.task->leaf = handle_;
  child.task->handOver = true;
}

namespace detail {
RoutineTask& TaskOf(Routine::Handle h) { return *h.promise().task; }

void WaitAwaiter::await_suspend(Routine::Handle h) {
  RoutineTask& t = TaskOf(h);
  t.leaf = h;
  t.wait = kind;
  // Timers and NextFrame need a later frame than this one, so even WaitSeconds(0) does not resume
  // within the current frame.
  t.armedFrame = Time::Frame();
  switch (kind) {
    case WaitKind::GameSeconds: t.untilSec = Time::Now() + value; break;
    case WaitKind::RealSeconds: t.untilSec = Time::Unscaled() + value; break;
    case WaitKind::Until: t.condition = std::move(condition); break;
    default: break;
  }
}
}  // namespace detail

detail::WaitAwaiter WaitSeconds(double seconds) { return {WaitKind::GameSeconds, seconds, {}}; }
detail::WaitAwaiter WaitRealSeconds(double seconds) { return {WaitKind::RealSeconds, seconds, {}}; }
detail::WaitAwaiter NextFrame() { return {WaitKind::NextFrame, 0, {}}; }
detail::WaitAwaiter EndOfFrame() { return {WaitKind::EndOfFrame, 0, {}}; }
detail::WaitAwaiter NextFixedStep() { return {WaitKind::FixedStep, 0, {}}; }
detail::WaitAwaiter WaitUntil(std::function<bool()> condition) {
  return {WaitKind::Until, 0, std::move(condition)};
}

RoutineHandle RoutineRunner::Start(Routine routine) {
  if (!routine.Valid() || routine.Done()) return {};
  auto task = std::make_unique<RoutineTask>();
  task->id = ++g_nextRoutineId;
  task->leaf = routine.handle_;
  // The promise needs its task before the first resume, because the awaiters reach the task
  // through it.
  routine.handle_.promise().task = task.get();
  task->root = std::move(routine);
  RoutineTask& ref = *task;
  tasks_.push_back(std::move(task));
  // A routine that ends at once still yields a nonzero handle, for which IsRunning is false.
  const RoutineHandle handle{ref.id};
  ++resumeDepth_;
  Run(ref);
  --resumeDepth_;
  Sweep();
  return handle;
}

void RoutineRunner::Run(RoutineTask& task) {
  task.wait = WaitKind::None;
  task.condition = nullptr;
  task.running = true;
  do {
    task.handOver = false;
    task.leaf.resume();
  } while (task.handOver);
  task.running = false;
  if (task.root.Done()) MarkKilled(task);
}

void RoutineRunner::Stop(RoutineHandle handle) {
  for (auto& t : tasks_)
    if (t->id == handle.id) MarkKilled(*t);
  Sweep();
}

bool RoutineRunner::IsRunning(RoutineHandle handle) const {
  return std::any_of(tasks_.begin(), tasks_.end(),
                     [&](const auto& t) { return t->id == handle.id && !t->killed; });
}

void RoutineRunner::KillAll() {
  for (auto& t : tasks_) MarkKilled(*t);
  Sweep();
}

std::size_t RoutineRunner::Count() const {
  return static_cast<std::size_t>(
      std::count_if(tasks_.begin(), tasks_.end(), [](const auto& t) { return !t->killed; }));
}

double RoutineRunner::SecondsUntilDue() const {
  double due = 1e9;
  for (const auto& t : tasks_) {
    if (t->killed) continue;
    switch (t->wait) {
      case WaitKind::GameSeconds:
        // Game time left is divided by the scale to get real time: 3 s at scale 0.5 are due in 6
        // s. At scale 0 the wait is left out.
        if (Time::Scale() > 0) due = std::min(due, std::max(0.0, (t->untilSec - Time::Now()) / Time::Scale()));
        break;
      case WaitKind::RealSeconds: due = std::min(due, std::max(0.0, t->untilSec - Time::Unscaled())); break;
      case WaitKind::FixedStep:
        if (Time::Scale() > 0) due = 0;
        break;
      case WaitKind::None: break;
      default: due = 0; break;
    }
  }
  return due;
}

void RoutineRunner::ResumeTasks(WaitKind point) {
  ++resumeDepth_;
  // Only tasks present now; tasks started while resuming wait for the next point.
  const std::size_t count = tasks_.size();
  for (std::size_t i = 0; i < count && i < tasks_.size(); ++i) {
    RoutineTask& t = *tasks_[i];
    // Resuming a coroutine that is not suspended is undefined behaviour, so a running task is
    // passed over.
    if (t.killed || t.running) continue;
    bool ready = false;
    switch (t.wait) {
      case WaitKind::GameSeconds:
        ready = point == WaitKind::NextFrame && t.armedFrame < Time::Frame() && Time::Now() >= t.untilSec;
        break;
      case WaitKind::RealSeconds:
        ready = point == WaitKind::NextFrame && t.armedFrame < Time::Frame() && Time::Unscaled() >= t.untilSec;
        break;
      case WaitKind::NextFrame: ready = point == WaitKind::NextFrame && t.armedFrame < Time::Frame(); break;
      // No armedFrame test: a wait set earlier in this frame ends at this frame's end.
      case WaitKind::EndOfFrame: ready = point == WaitKind::EndOfFrame; break;
      case WaitKind::FixedStep: ready = point == WaitKind::FixedStep; break;
      case WaitKind::Until: ready = point == WaitKind::NextFrame && t.condition && t.condition(); break;
      case WaitKind::None: break;
    }
    // condition() may itself have stopped this task, so killed is read again.
    if (ready && !t.killed) Run(t);
  }
  --resumeDepth_;
  Sweep();
}

void RoutineRunner::Sweep() {
  // Frames are destroyed only when no routine of this runner is executing, so a routine that stops
  // its own owner finishes its current step safely first.
  if (resumeDepth_ > 0 || !anyKilled_) return;
  anyKilled_ = false;
  std::erase_if(tasks_, [](const std::unique_ptr<RoutineTask>& t) { return t->killed && !t->running; });
}

}  // namespace kelvra
