#include "engine/ui/InputField.h"

#include "engine/core/Engine.h"
#include "engine/core/Node.h"
#include "engine/gfx/Sprites.h"
#include "engine/ui/EventSystem.h"

namespace kelvra {
namespace {

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Keeps at most `limit` code points (0: all).
std::string CutToLimit(const std::string& s, std::size_t limit) {
  if (limit == 0) return s;
  std::size_t count = 0;
  // The cut falls at the lead byte of the first code point over the limit: with limit 2, "éab" (C3
  // A9 61 62) is cut at byte 3 and keeps "éa".
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (IsContinuation(static_cast<unsigned char>(s[i]))) continue;
    if (count == limit) return s.substr(0, i);
    ++count;
  }
  return s;
}

// Removes control characters (typed text never carries line breaks into a one-line field).
std::string Printable(const std::string& s) {
  std::string out;
  // The unsigned type matters: bytes from 0x80 up, which form multi-byte characters, pass the test
  // instead of comparing as negative.
  for (unsigned char c : s)
    if (c >= 0x20 && c != 0x7F) out.push_back(static_cast<char>(c));
  return out;
}

}  // namespace

InputField::InputField() {
  raycastTarget = true;
  style.align = TextAlign::Left;
}

std::size_t InputField::CharCount(const std::string& utf8) {
  std::size_t n = 0;
  for (unsigned char c : utf8) n += IsContinuation(c) ? 0 : 1;
  return n;
}

void InputField::OnCreate() { EventSystem::Make(); }

void InputField::OnDisable() {
  if (isFocused()) EventSystem::SetFocus(nullptr);
}

std::string InputField::displayText() const {
  return password ? std::string(CharCount(text_), '*') : text_;
}

void InputField::SetText(const std::string& text) {
  std::string cut = CutToLimit(text, characterLimit);
  if (cut == text_) return;
  text_ = std::move(cut);
  Engine::RequestRedraw();
}

bool InputField::isFocused() const { return EventSystem::Focused() == this; }

void InputField::Focus() {
  if (interactable && IsActiveAndEnabled()) EventSystem::SetFocus(this);
}

void InputField::EndEdit() {
  if (isFocused()) EventSystem::SetFocus(nullptr);
}

void InputField::OnPointerDown(const PointerEvent&) { Focus(); }
void InputField::OnPointerClick(const PointerEvent&) {}

void InputField::OnFocusGained() {
  caretOn_ = true;
  // Stopping an earlier routine first keeps two of them from toggling the same caret.
  if (blink_) StopRoutine(blink_);
  blink_ = StartRoutine(Blink());
  Engine::RequestRedraw();
}

void InputField::OnFocusLost() {
  if (blink_) StopRoutine(blink_);
  blink_ = {};
  caretOn_ = false;
  Engine::RequestRedraw();
  onEndEdit.Invoke(text_);
}

Routine InputField::Blink() {
  while (true) {
    co_await WaitRealSeconds(kCaretBlinkSec);
    caretOn_ = !caretOn_;
    Engine::RequestRedraw();
  }
}

void InputField::Changed() {
  caretOn_ = true;  // the caret stays visible while typing
  Engine::RequestRedraw();
  onValueChanged.Invoke(text_);
}

// Backspace is applied before the frame's text and submit comes last, so onEndEdit gets the final
// text. Typing that the limit cuts away entirely raises no onValueChanged.
void InputField::HandleTyping(const std::string& typed, bool backspace, bool submit) {
  if (!interactable) return;
  if (backspace && !text_.empty()) {
    // Steps back over continuation bytes to the lead byte: in "aé" (61 C3 A9) cut goes from 2 to
    // 1, and erasing from there leaves "a".
    std::size_t cut = text_.size() - 1;
    while (cut > 0 && IsContinuation(static_cast<unsigned char>(text_[cut]))) --cut;
    text_.erase(cut);
    Changed();
  }
  const std::string add = Printable(typed);
  if (!add.empty()) {
    const std::string next = CutToLimit(text_ + add, characterLimit);
    if (next != text_) {
      text_ = next;
      Changed();
    }
  }
  if (submit) EndEdit();
}

void InputField::Draw(Renderer& renderer, const DrawContext& ctx) {
  if (!backgroundSprite.empty()) {
    if (TextureId id = Sprites::Get(backgroundSprite)) renderer.DrawTexture(id, ctx.rect, color_, ctx.rotationDeg);
  }
  Rect box = ctx.rect;
  box.x += paddingPx;
  box.w -= 2 * paddingPx;
  const bool empty = text_.empty();
  TextStyle s = style;
  s.wrap = false;
  std::string shown = displayText();
  // Longer than the box: show the end, where the typing happens, like a phone's text field.
  while (!shown.empty() && renderer.MeasureText(shown, s).x > box.w) {
    std::size_t cut = 1;
    while (cut < shown.size() && IsContinuation(static_cast<unsigned char>(shown[cut]))) ++cut;
    shown.erase(0, cut);
  }
  if (empty && !placeholder.empty() && !isFocused()) {
    s.color = placeholderColor;
    renderer.DrawText(placeholder, box, s);
  } else if (!empty) {
    renderer.DrawText(shown, box, s);
  }
  if (isFocused() && caretOn_) {
    const float w = empty ? 0 : renderer.MeasureText(shown, s).x;
    // The caret follows the end of the visible text. With box.x 120, box.w 300 and text 80 wide, x
    // is 200 for left, 120 + 190 = 310 for centre and 420 for right alignment.
    float x = box.x + w;
    if (s.align == TextAlign::Center) x = box.x + (box.w + w) / 2;
    if (s.align == TextAlign::Right) x = box.x + box.w;
    const float h = s.sizePx * 1.1f;
    renderer.FillRect({x + 2, box.y + (box.h - h) / 2, 3, h}, caretColor);
  }
}

}  // namespace kelvra
