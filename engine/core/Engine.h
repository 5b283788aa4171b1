#pragma once
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/Event.h"
#include "engine/core/Node.h"

namespace kelvra {

class Behaviour;

// The frame loop. One Engine exists at a time (the program's, or a test's on a virtual clock).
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
class Engine {
 public:
  Engine();
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  static Engine& Instance();
  static bool Exists();

  Node& Root() { return *root_; }
  // Shortcut for Root().Find(path).
  static Node* Find(std::string_view path);

  void Step(double realDtSec);
  int maxFixedStepsPerFrame = 8;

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
  bool HasTimedWork() const { return SecondsUntilDue() <= 0; }
  // Real seconds until the next routine is due; a large number when none waits on time.
  double SecondsUntilDue() const;
  std::uint64_t renderedFrames() const { return renderedFrames_; }

  // Internal bookkeeping used by Behaviour and Node.
  void Register(Behaviour* b);
  void Unregister(Behaviour* b);
  void QueueDestroy(Node* node);

 private:
  template <typename Fn>
  void ForEachRunning(Fn&& fn);
  void Compact();
  void ApplyDestroys();

  std::unique_ptr<Node> root_;
  std::vector<Behaviour*> behaviours_;
  int iterating_ = 0;
  bool needsCompact_ = false;
  std::vector<NodeHandle> destroyQueue_;
  Event<> framePollers_;
  double fixedAccumulatorSec_ = 0;
  bool redraw_ = true;
  std::uint64_t renderedFrames_ = 0;
};

}  // namespace kelvra
