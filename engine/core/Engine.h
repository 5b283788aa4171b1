#pragma once
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/Event.h"
#include "engine/core/Node.h"
#include "engine/core/Singleton.h"

namespace kelvra {

class Behaviour;

// The frame loop. One Engine exists at a time on a thread (the program's, a test's on a virtual
// clock, a headless replay's on a worker thread); a second one aborts. What a frame reads and
// writes (Time, Input, Scenes, Random, node handles, log captures, the current renderer) is per
// thread too, so engines on two threads never see each other.
// Order of one frame, Step(dt):
//   1. time advances (the time scale is applied here and nowhere else); input events are applied;
//      frame pollers run (the HTTP client delivers completions here)
//   2. physics steps of Time::kFixedStepSec game time: FixedUpdate, then routines waiting for a step
//   3. Start for behaviours that have not started, then Update
//   4. routines waiting for a frame, for seconds, or for a condition
//   5. LateUpdate
//   6. render hook (only when something asked for a redraw)
//   7. routines waiting for the end of the frame
//   8. deferred destruction, then a pending scene load
class Engine : public Singleton<Engine> {
 public:
  Engine();
  ~Engine();

  Node& Root() { return *root_; }
  // Shortcut for Root().Find(path).
  static Node* Find(std::string_view path);

  // Runs one frame of the given length, or, with a fixed frame length, the whole frames that
  // the time gathered so far holds (see SetFixedFrame).
  void Step(double realDtSec);
  int maxFixedStepsPerFrame = 8;

  // The clock moves in whole frames of this length (0, the default: each Step is one frame of
  // its own length). A Step then runs as many frames as its time and what was left over from the
  // last one hold (at most maxFramesPerStep; time beyond that is dropped), drawing after the last;
  // time short of a frame waits for the next Step. So the game's course does not depend on the
  // display's rate, and a replay that steps the same frames meets it frame for frame. A length
  // of 1/2^k seconds keeps every frame time an exact binary number.
  void SetFixedFrame(double seconds) { fixedFrameSec_ = seconds > 0 ? seconds : 0; }
  double fixedFrameSec() const { return fixedFrameSec_; }
  int maxFramesPerStep = 8;
  // The physics steps start over from this moment (a level aligns them with its board's build,
  // so they fall at the same times in every run of the level).
  void AlignFixedSteps() { fixedAccumulatorSec_ = 0; }

  // Per-frame services (HTTP polling, audio bookkeeping); run in subscription order.
  Event<>& framePollers() { return framePollers_; }
  // Draws a frame; set by the program (SDL window) or a test (headless renderer).
  std::function<void()> render;
  // Asks for the next frame to be drawn. Node and graphic setters call it; so can anything that
  // changes what is shown without touching a node.
  static void RequestRedraw();
  bool RedrawRequested() const { return redraw_; }
  // True while some routine must run in the next frame (it waits on a frame, a physics step or a
  // condition, or its time is up): the program loop should keep ticking at frame rate.
  bool HasTimedWork() const { return RoutinesDueSec() <= 0; }
  // Real seconds until the frame in which the next routine is due; a large number when none
  // waits on time.
  double SecondsUntilDue() const;
  std::uint64_t renderedFrames() const { return renderedFrames_; }

  // Internal bookkeeping used by Behaviour and Node.
  void Register(Behaviour* b);
  void Unregister(Behaviour* b);
  void JoinPasses(Behaviour* b);       // b started running
  void LeavePasses(Behaviour* b);      // b stopped running
  void JoinRoutinePass(Behaviour* b);  // b (running) has routines now
  void SetPassMembership(Behaviour* b, std::uint8_t pass, bool member);
  void QueueDestroy(Node* node);
  // Behaviours visited by the update pass (tests and benchmarks).
  std::size_t UpdatePassSize() const { return update_.Size(); }

 private:
  void StepFrame(double realDtSec, bool mayRender);
  double RoutinesDueSec() const;
  // The running behaviours one pass visits, in registration order. Changes during a pass are
  // safe: a behaviour that joins behind the current position is visited in this pass if it was
  // registered before the pass began (as a walk over every behaviour would); one that leaves is
  // skipped. Entries that left are swept after the pass.
  class PassList {
   public:
    void Add(Behaviour* b);
    void Remove(const Behaviour* b);
    template <typename Fn>
    void ForEach(std::uint64_t seqLimit, Fn&& fn);
    // A read-only look at the members, outside any change.
    template <typename Fn>
    void Inspect(Fn&& fn) const {
      for (const Entry& e : entries_)
        if (e.b) fn(*e.b);
    }
    std::size_t Size() const { return entries_.size(); }

   private:
    struct Entry {
      std::uint64_t seq;
      Behaviour* b;   // nullptr: left during a pass
    };
    void Sweep();
    std::vector<Entry> entries_;
    std::size_t cursor_ = 0;
    bool iterating_ = false;
    bool holes_ = false;
  };

  void ApplyDestroys();

  std::unique_ptr<Node> root_;
  std::uint64_t nextSeq_ = 1;
  PassList starting_, fixed_, update_, late_, routineOwners_;
  std::vector<NodeHandle> destroyQueue_;
  Event<> framePollers_;
  double fixedAccumulatorSec_ = 0;
  double fixedFrameSec_ = 0;
  double frameAccumulatorSec_ = 0;   // time gathered toward the next fixed frame
  bool redraw_ = true;
  std::uint64_t renderedFrames_ = 0;
};

}  // namespace kelvra
