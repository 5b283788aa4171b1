#pragma once
#include <string>

#include "engine/core/Event.h"
#include "engine/gfx/Graphic.h"
#include "engine/gfx/TextSource.h"
#include "engine/ui/Pointer.h"

namespace kelvra {

// A one-line text box. A tap focuses it; typed text (Input::Text) is appended up to
// characterLimit characters (0: no limit), Backspace removes the last character, Return ends the
// edit (onEndEdit), Tab moves the focus to the next field, and a tap elsewhere also ends the edit.
// While focused a caret blinks after the text. Password fields show one "*" per character. The
// placeholder shows, dimmed, while the text is empty. It draws its own background sprite (optional),
// text and caret, and takes the touch itself.
class InputField : public Graphic, public PointerHandler, public TextSource {
 public:
  static constexpr double kCaretBlinkSec = 0.53;

  InputField();

  const std::string& text() const { return text_; }
  // Sets the text (cut to the limit) without raising onValueChanged.
  void SetText(const std::string& text);
  // What is drawn: the text, or one "*" per character for a password field.
  std::string displayText() const;

  bool interactable = true;
  bool password = false;
  // What the field holds, for a phone's keyboard and the browser's password manager.
  enum class Purpose { Text, Username, Email, CurrentPassword, NewPassword };
  Purpose purpose = Purpose::Text;
  std::size_t characterLimit = 0;
  std::string placeholder;
  TextStyle style;                          // text size and colour (alignment Left by default)
  Color placeholderColor{255, 255, 255, 120};
  Color caretColor = Color::White();
  std::string backgroundSprite;             // drawn under the text when set (tinted by color())
  float paddingPx = 20;

  Event<const std::string&> onValueChanged;
  Event<const std::string&> onEndEdit;

  bool isFocused() const;
  bool caretVisible() const { return caretOn_; }
  void Focus();
  void EndEdit();   // drops the focus, raising onEndEdit

  // Called by the EventSystem for the focused field.
  void HandleTyping(const std::string& typed, bool backspace, bool submit);
  void OnFocusGained();
  void OnFocusLost();

  bool AcceptsPointer() const override { return IsActiveAndEnabled() && interactable; }
  void OnPointerClick(const PointerEvent&) override;
  void OnPointerDown(const PointerEvent&) override;
  // What the screen shows (masked for a password field).
  std::string CurrentText() const override { return displayText(); }
  void Draw(Renderer& renderer, const DrawContext& ctx) override;

  static std::size_t CharCount(const std::string& utf8);   // code points

 protected:
  void OnCreate() override;
  void OnDisable() override;

 private:
  Routine Blink();
  void Changed();
  std::string text_;
  bool caretOn_ = false;
  RoutineHandle blink_;
};

}  // namespace kelvra
