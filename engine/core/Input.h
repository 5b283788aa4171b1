#pragma once
#include <deque>
#include <string>

#include "engine/core/Math.h"

namespace kelvra {

enum class Key { Escape, Backspace, Delete, Return, Tab, Left, Right, Home, End, Space, U, Other };

// Pointer, keys and typed text for this frame. Platforms (the SDL window, the script player, tests)
// push events; the engine applies them at the start of each frame. A press and a release that
// arrive in the same frame are spread over two frames, so every press is seen.
// Positions are in canvas pixels (the 720 x 1280 reference canvas).
class Input {
 public:
  static void PushPointerDown(Vec2 canvasPos);
  static void PushPointerMove(Vec2 canvasPos);
  static void PushPointerUp(Vec2 canvasPos);
  static void PushKey(Key key);
  static void PushText(const std::string& utf8);
  static void Reset();

  static bool PointerDown() { return down_; }       // pressed this frame
  static bool PointerHeld() { return held_; }       // pressed now
  static bool PointerUp() { return up_; }           // released this frame
  static Vec2 PointerPosition() { return position_; }
  static bool KeyDown(Key key);                      // pressed this frame
  static const std::string& Text() { return text_; } // typed this frame (UTF-8)
  static bool AnyEventThisFrame() { return anyEvent_; }
  // Events pushed that the next frame will apply.
  static bool HasPending() { return !queue_.empty(); }

  // Called by the engine at the start of a frame.
  static void BeginFrame();

 private:
  enum class Kind { Down, Move, Up, KeyPress, Text };
  struct Pending {
    Kind kind;
    Vec2 pos;
    Key key = Key::Other;
    std::string text;
  };
  // Per thread, as the engine that reads it.
  static inline thread_local std::deque<Pending> queue_;
  static inline thread_local bool down_ = false, held_ = false, up_ = false, anyEvent_ = false;
  static inline thread_local Vec2 position_{};
  static inline thread_local std::string text_;
  static inline thread_local unsigned keys_ = 0;
};

}  // namespace kelvra
