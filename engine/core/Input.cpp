/*
 * Collects pushed events in a queue and turns them into the flags, keys and text of one frame. The
 * Push functions only append; BeginFrame drains the queue from the front and stops at the first
 * event that can't share a frame with what came before, so the order of arrival is kept across
 * frames.
 */
#include "engine/core/Input.h"

namespace kelvra {

void Input::PushPointerDown(Vec2 p) { queue_.push_back({Kind::Down, p, Key::Other, {}}); }
void Input::PushPointerMove(Vec2 p) { queue_.push_back({Kind::Move, p, Key::Other, {}}); }
void Input::PushPointerUp(Vec2 p) { queue_.push_back({Kind::Up, p, Key::Other, {}}); }
void Input::PushKey(Key key) { queue_.push_back({Kind::KeyPress, {}, key, {}}); }
void Input::PushText(const std::string& utf8) { queue_.push_back({Kind::Text, {}, Key::Other, utf8}); }

void Input::Reset() {
  queue_.clear();
  down_ = held_ = up_ = anyEvent_ = false;
  text_.clear();
  keys_ = 0;
}

bool Input::KeyDown(Key key) { return (keys_ >> static_cast<unsigned>(key)) & 1u; }

void Input::BeginFrame() {
  down_ = up_ = false;
  anyEvent_ = !queue_.empty();
  text_.clear();
  keys_ = 0;
  while (!queue_.empty()) {
    Pending& e = queue_.front();
    // One press and one release per frame at most; the rest waits for the next frame.
    if ((e.kind == Kind::Down && (down_ || up_)) || (e.kind == Kind::Up && up_)) break;
    // keys_ has one bit per key and can't count two presses, so with Tab, Tab in the queue the
    // second waits for the next frame.
    if (e.kind == Kind::KeyPress && KeyDown(e.key)) break;
    switch (e.kind) {
      case Kind::Down: down_ = held_ = true; position_ = e.pos; break;
      case Kind::Move: position_ = e.pos; break;
      case Kind::Up:
        // A release with no press held, as after Reset, moves the pointer but doesn't report
        // PointerUp.
        if (held_) up_ = true;
        held_ = false;
        position_ = e.pos;
        break;
      case Kind::KeyPress: keys_ |= 1u << static_cast<unsigned>(e.key); break;
      case Kind::Text: text_ += e.text; break;
    }
    queue_.pop_front();
  }
}

}  // namespace kelvra
