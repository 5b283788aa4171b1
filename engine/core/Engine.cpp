#include "engine/core/Engine.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/core/Behaviour.h"
#include "engine/core/Input.h"
#include "engine/core/Log.h"
#include "engine/core/Scenes.h"
#include "engine/core/Time.h"

namespace kelvra {
Engine::Engine() : Singleton(KeepFirst{}) {
  if (TryInstance() != this) {
    Log::Write("a second Engine was created while one exists");
    std::abort();
  }
  Time::deltaSec_ = Time::unscaledDeltaSec_ = Time::gameTimeSec_ = Time::unscaledTimeSec_ = 0;
  Time::scale_ = 1.0f;
  Time::frame_ = 0;
  Input::Reset();
  root_ = std::make_unique<Node>("Root");
}

Engine::~Engine() {
  root_->DeliverDisableAndDestroy();
  root_.reset();
  Scenes::active_.clear();
  Scenes::pending_.clear();
}

Node* Engine::Find(std::string_view path) { return Instance().Root().Find(path); }

void Engine::RequestRedraw() {
  if (Engine* engine = TryInstance()) engine->redraw_ = true;
}

// ---- pass lists

void Engine::PassList::Add(Behaviour* b) {
  auto it = std::lower_bound(entries_.begin(), entries_.end(), b->seq_,
                             [](const Entry& e, std::uint64_t seq) { return e.seq < seq; });
  if (it != entries_.end() && it->seq == b->seq_) {
    it->b = b;   // left and came back within one pass: same place
    return;
  }
  const std::size_t at = static_cast<std::size_t>(it - entries_.begin());
  entries_.insert(it, Entry{b->seq_, b});
  // With cursor_ at 3, an insert at 1 moves the visited entry to 4; without this step the loop
  // would visit it twice. The newcomer itself waits for the next walk.
  if (iterating_ && at <= cursor_) ++cursor_;   // the entry being visited moved one on
}

void Engine::PassList::Remove(const Behaviour* b) {
  auto it = std::lower_bound(entries_.begin(), entries_.end(), b->seq_,
                             [](const Entry& e, std::uint64_t seq) { return e.seq < seq; });
  if (it == entries_.end() || it->seq != b->seq_ || !it->b) return;
  // Emptying the slot instead of erasing it keeps the indexes valid during a walk; ForEach sweeps
  // the holes at its end.
  it->b = nullptr;
  holes_ = true;
  if (!iterating_) Sweep();
}

void Engine::PassList::Sweep() {
  if (!holes_) return;
  std::erase_if(entries_, [](const Entry& e) { return e.b == nullptr; });
  holes_ = false;
}

template <typename Fn>
void Engine::PassList::ForEach(std::uint64_t seqLimit, Fn&& fn) {
  iterating_ = true;
  for (cursor_ = 0; cursor_ < entries_.size(); ++cursor_) {
    // A copy, because fn may add an entry and reallocate the vector.
    const Entry e = entries_[cursor_];
    if (e.seq >= seqLimit) break;   // registered during this pass: from the next one on
    if (e.b) fn(*e.b);
  }
  iterating_ = false;
  Sweep();
}

void Engine::Register(Behaviour* b) { b->seq_ = nextSeq_++; }

void Engine::Unregister(Behaviour* b) { LeavePasses(b); }

void Engine::JoinPasses(Behaviour* b) {
  // For example, unused 1 and idle 2 give 3: the behaviour joins only the LateUpdate list.
  const std::uint8_t skip = b->unusedPasses_ | b->idlePasses_;
  if (!b->started_) starting_.Add(b);
  if (!(skip & Behaviour::kFixedPass)) fixed_.Add(b);
  if (!(skip & Behaviour::kUpdatePass)) update_.Add(b);
  if (!(skip & Behaviour::kLatePass)) late_.Add(b);
  if (!b->routines_.Empty()) routineOwners_.Add(b);
}

void Engine::SetPassMembership(Behaviour* b, std::uint8_t pass, bool member) {
  PassList& list = pass == Behaviour::kFixedPass ? fixed_ : pass == Behaviour::kUpdatePass ? update_ : late_;
  if (!member)
    list.Remove(b);
  else if (!(b->unusedPasses_ & pass))
    list.Add(b);
}

void Engine::LeavePasses(Behaviour* b) {
  starting_.Remove(b);
  fixed_.Remove(b);
  update_.Remove(b);
  late_.Remove(b);
  routineOwners_.Remove(b);
}

void Engine::JoinRoutinePass(Behaviour* b) { routineOwners_.Add(b); }

// Stores a handle, so a node that is gone before its turn is skipped in ApplyDestroys.
void Engine::QueueDestroy(Node* node) { destroyQueue_.push_back(node->Handle()); }

double Engine::RoutinesDueSec() const {
  double due = 1e9;
  // Only running routine owners are listed.
  routineOwners_.Inspect([&](const Behaviour& b) { due = std::min(due, b.routines_.SecondsUntilDue()); });
  return due;
}

double Engine::SecondsUntilDue() const {
  const double due = RoutinesDueSec();
  if (fixedFrameSec_ <= 0 || due >= 1e9) return due;
  // The frame that reaches it: frames start whenever a whole frame's time has gathered, and each
  // moves the clock on by a whole frame.
  const double toNext = std::max(0.0, fixedFrameSec_ - frameAccumulatorSec_);
  const double framesAfterNext = std::max(0.0, std::ceil(due / fixedFrameSec_ - 1.0 - 1e-9));
  return toNext + framesAfterNext * fixedFrameSec_;
}

void Engine::ApplyDestroys() {
  while (!destroyQueue_.empty()) {
    std::vector<NodeHandle> batch;
    // Nodes queued while this batch is destroyed go into the emptied queue and are handled by the
    // next round.
    batch.swap(destroyQueue_);
    for (NodeHandle h : batch)
      if (Node* n = h.Get()) n->DestroyNow();
  }
}

void Engine::Step(double realDtSec) {
  if (realDtSec < 0) realDtSec = 0;
  if (fixedFrameSec_ <= 0) return StepFrame(realDtSec, true);
  frameAccumulatorSec_ += realDtSec;
  int frames = static_cast<int>(std::floor((frameAccumulatorSec_ + 1e-9) / fixedFrameSec_));
  if (frames > maxFramesPerStep) {
    frames = maxFramesPerStep;
    frameAccumulatorSec_ = 0;   // too far behind: drop the rest rather than spiral
  } else {
    frameAccumulatorSec_ = std::max(0.0, frameAccumulatorSec_ - frames * fixedFrameSec_);
  }
  for (int i = 0; i < frames; ++i) StepFrame(fixedFrameSec_, i == frames - 1);
}

void Engine::StepFrame(double realDtSec, bool mayRender) {
  // 1. Time: the scale is applied here only.
  ++Time::frame_;
  Time::unscaledDeltaSec_ = realDtSec;
  Time::deltaSec_ = realDtSec * Time::scale_;
  Time::unscaledTimeSec_ += realDtSec;
  Time::gameTimeSec_ += Time::deltaSec_;
  Input::BeginFrame();
  if (Input::AnyEventThisFrame()) redraw_ = true;
  framePollers_.Invoke();

  // Each pass visits only the running behaviours that have work in it, in registration order.
  auto startPending = [this] {
    starting_.ForEach(nextSeq_, [this](Behaviour& b) {
      starting_.Remove(&b);
      if (b.started_) return;
      b.started_ = true;
      b.Start();
    });
  };
  // A behaviour whose default method ran has nothing to do in that pass: it leaves the list.
  auto runPass = [this](PassList& list, std::uint8_t pass, void (Behaviour::*method)()) {
    list.ForEach(nextSeq_, [&](Behaviour& b) {
      if (!b.started_) return;
      (b.*method)();
      if (b.unusedPasses_ & pass) list.Remove(&b);
    });
  };
  auto resume = [this](WaitKind point) {
    routineOwners_.ForEach(nextSeq_, [&](Behaviour& b) {
      b.routines_.Resume(point);
      if (b.routines_.Empty()) routineOwners_.Remove(&b);
    });
  };

  // 2. Physics steps.
  startPending();
  fixedAccumulatorSec_ += Time::deltaSec_;
  int steps = 0;
  while (fixedAccumulatorSec_ + 1e-9 >= Time::kFixedStepSec) {
    fixedAccumulatorSec_ -= Time::kFixedStepSec;
    if (++steps > maxFixedStepsPerFrame) {
      fixedAccumulatorSec_ = 0;  // too far behind: drop the rest rather than spiral
      break;
    }
    Time::inFixedStep_ = true;
    runPass(fixed_, Behaviour::kFixedPass, &Behaviour::FixedUpdate);
    resume(WaitKind::FixedStep);
    Time::inFixedStep_ = false;
  }

  // 3. Start, Update.
  startPending();
  runPass(update_, Behaviour::kUpdatePass, &Behaviour::Update);
  // 4. Routines waiting on frames, time or conditions.
  resume(WaitKind::NextFrame);
  // 5. LateUpdate.
  runPass(late_, Behaviour::kLatePass, &Behaviour::LateUpdate);
  // 6. Render, only when something changed (setters of nodes and graphics ask for it).
  if (mayRender && redraw_ && render) {
    redraw_ = false;
    render();
    ++renderedFrames_;
  }
  // 7. End of frame.
  resume(WaitKind::EndOfFrame);
  // 8. Deferred structural changes.
  ApplyDestroys();
  if (Scenes::LoadPending()) {
    Scenes::ApplyPending(*root_);
    redraw_ = true;
  }
}

}  // namespace kelvra
