#include "engine/core/Engine.h"

#include <algorithm>
#include <cstdlib>

#include "engine/core/Behaviour.h"
#include "engine/core/Input.h"
#include "engine/core/Log.h"
#include "engine/core/Scenes.h"
#include "engine/core/Time.h"

namespace kelvra {
namespace {
Engine* g_engine = nullptr;
}

Engine::Engine() {
  if (g_engine) {
    Log::Write("a second Engine was created while one exists");
    std::abort();
  }
  g_engine = this;
  Time::deltaSec_ = Time::unscaledDeltaSec_ = Time::gameTimeSec_ = Time::unscaledTimeSec_ = 0;
  Time::scale_ = 1.0f;
  Time::frame_ = 0;
  Input::Reset();
  root_ = std::make_unique<Node>("Root");
}

Engine::~Engine() {
  root_->DeliverDisableAndDestroy();
  root_.reset();
  behaviours_.clear();
  Scenes::active_.clear();
  Scenes::pending_.clear();
  g_engine = nullptr;
}

Engine& Engine::Instance() {
  if (!g_engine) {
    Log::Write("no Engine exists: create one before making nodes with behaviours");
    std::abort();
  }
  return *g_engine;
}

bool Engine::Exists() { return g_engine != nullptr; }

Node* Engine::Find(std::string_view path) { return Instance().Root().Find(path); }

void Engine::RequestRedraw() {
  if (g_engine) g_engine->redraw_ = true;
}

void Engine::Register(Behaviour* b) { behaviours_.push_back(b); }

void Engine::Unregister(Behaviour* b) {
  auto it = std::find(behaviours_.begin(), behaviours_.end(), b);
  if (it == behaviours_.end()) return;
  *it = nullptr;
  needsCompact_ = true;
  if (iterating_ == 0) Compact();
}

void Engine::Compact() {
  if (!needsCompact_ || iterating_ > 0) return;
  std::erase(behaviours_, nullptr);
  needsCompact_ = false;
}

void Engine::QueueDestroy(Node* node) { destroyQueue_.push_back(node->Handle()); }

template <typename Fn>
void Engine::ForEachRunning(Fn&& fn) {
  ++iterating_;
  const std::size_t count = behaviours_.size();  // behaviours added now start next pass
  for (std::size_t i = 0; i < count; ++i) {
    Behaviour* b = behaviours_[i];
    if (b && b->running_) fn(*b);
  }
  --iterating_;
  Compact();
}

double Engine::SecondsUntilDue() const {
  double due = 1e9;
  for (Behaviour* b : behaviours_)
    if (b && b->running_) due = std::min(due, b->routines_.SecondsUntilDue());
  return due;
}

void Engine::ApplyDestroys() {
  while (!destroyQueue_.empty()) {
    std::vector<NodeHandle> batch;
    batch.swap(destroyQueue_);
    for (NodeHandle h : batch)
      if (Node* n = h.Get()) n->DestroyNow();
  }
}

void Engine::Step(double realDtSec) {
  if (realDtSec < 0) realDtSec = 0;
  // 1. Time: the scale is applied here only.
  ++Time::frame_;
  Time::unscaledDeltaSec_ = realDtSec;
  Time::deltaSec_ = realDtSec * Time::scale_;
  Time::unscaledTimeSec_ += realDtSec;
  Time::gameTimeSec_ += Time::deltaSec_;
  Input::BeginFrame();
  if (Input::AnyEventThisFrame()) redraw_ = true;
  framePollers_.Invoke();

  auto startPending = [](Behaviour& b) {
    if (!b.started_) {
      b.started_ = true;
      b.Start();
    }
  };

  // 2. Physics steps.
  ForEachRunning(startPending);
  fixedAccumulatorSec_ += Time::deltaSec_;
  int steps = 0;
  while (fixedAccumulatorSec_ + 1e-9 >= Time::kFixedStepSec) {
    fixedAccumulatorSec_ -= Time::kFixedStepSec;
    if (++steps > maxFixedStepsPerFrame) {
      fixedAccumulatorSec_ = 0;  // too far behind: drop the rest rather than spiral
      break;
    }
    Time::inFixedStep_ = true;
    ForEachRunning([](Behaviour& b) {
      if (b.started_) b.FixedUpdate();
    });
    ForEachRunning([](Behaviour& b) { b.routines_.Resume(WaitKind::FixedStep); });
    Time::inFixedStep_ = false;
  }

  // 3. Start, Update.
  ForEachRunning(startPending);
  ForEachRunning([](Behaviour& b) {
    if (b.started_) b.Update();
  });
  // 4. Routines waiting on frames, time or conditions.
  ForEachRunning([](Behaviour& b) { b.routines_.Resume(WaitKind::NextFrame); });
  // 5. LateUpdate.
  ForEachRunning([](Behaviour& b) {
    if (b.started_) b.LateUpdate();
  });
  // 6. Render, only when something changed (setters of nodes and graphics ask for it).
  if (redraw_ && render) {
    redraw_ = false;
    render();
    ++renderedFrames_;
  }
  // 7. End of frame.
  ForEachRunning([](Behaviour& b) { b.routines_.Resume(WaitKind::EndOfFrame); });
  // 8. Deferred structural changes.
  ApplyDestroys();
  if (Scenes::LoadPending()) {
    Scenes::ApplyPending(*root_);
    redraw_ = true;
  }
}

}  // namespace kelvra
