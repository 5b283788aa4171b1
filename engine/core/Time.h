#pragma once
#include <cstdint>

namespace kelvra {

// Frame time, read by game code. The engine's frame loop is the only writer (one place applies the
// time scale); tests drive it on a virtual clock through Engine::Step.
class Time {
 public:
  static constexpr double kFixedStepSec = 0.02;  // physics step

  static float Delta() { return static_cast<float>(deltaSec_); }          // scaled frame duration
  static float UnscaledDelta() { return static_cast<float>(unscaledDeltaSec_); }
  static double Now() { return gameTimeSec_; }                             // scaled seconds since start
  static double Unscaled() { return unscaledTimeSec_; }                    // real seconds since start
  static float Scale() { return scale_; }
  static void SetScale(float scale) { scale_ = scale < 0 ? 0 : scale; }
  static std::uint64_t Frame() { return frame_; }
  static bool InFixedStep() { return inFixedStep_; }

 private:
  friend class Engine;
  // Per thread: a headless level replayed on a worker thread runs an engine of its own.
  static inline thread_local double deltaSec_ = 0, unscaledDeltaSec_ = 0, gameTimeSec_ = 0, unscaledTimeSec_ = 0;
  static inline thread_local float scale_ = 1.0f;
  static inline thread_local std::uint64_t frame_ = 0;
  static inline thread_local bool inFixedStep_ = false;
};

}  // namespace kelvra
