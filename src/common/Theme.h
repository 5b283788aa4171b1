#pragma once
#include <string>

#include "engine/core/Math.h"
#include "engine/core/Node.h"
#include "engine/gfx/Renderer.h"

namespace kelvra {
class Button;
class Image;
class InputField;
class ScrollList;
class Text;
class Toggle;
}  // namespace kelvra

namespace KelvraMatch {

// The shared look of the game's windows: warm gradient panels with rounded corners and soft
// shadows, big rounded buttons with a glossy highlight, and text with a shadow or outline. The
// builders below make one widget each in a line of code. Rectangles are measured from the parent's
// top-left corner (for a parent without a size, such as a scene root: canvas pixels, 720 x 1280).
// Sprites are generated on first use, one per style and size.
namespace Theme {

enum class PanelStyle { Warm, Cream, Dark };
enum class ButtonStyle { Green, Orange, Blue, Red, Gray };

// Palette.
constexpr kelvra::Color kTextDark{96, 44, 20, 255};
constexpr kelvra::Color kTextLight{255, 255, 255, 255};
constexpr kelvra::Color kTextShadow{70, 24, 8, 150};
constexpr kelvra::Color kOutline{120, 48, 18, 255};
constexpr kelvra::Color kDim{18, 8, 30, 165};
constexpr kelvra::Color kAccent{255, 196, 60, 255};

// Text sizes in canvas pixels.
constexpr int kTitlePx = 56;
constexpr int kHeadingPx = 44;
constexpr int kBodyPx = 36;
constexpr int kButtonPx = 40;
constexpr int kSmallPx = 28;

// The player's "reduce motion" setting (preference "ReduceMotion", 1 = on): effects keep what they
// tell (what cleared, the combo, the score) and drop the movement (shake, flying shards, swells).
constexpr const char* kReduceMotionKey = "ReduceMotion";
bool ReduceMotion();
void SetReduceMotion(bool on);   // stored and flushed at once

// A rectangle of the given size centred in the parent, moved by offset.
kelvra::Rect Centered(const kelvra::Node& parent, kelvra::Vec2 size, kelvra::Vec2 offset = {});

// Generated sprite names (registered on first call).
std::string PanelSprite(PanelStyle style, int width, int height);
std::string ButtonSprite(ButtonStyle style, int width, int height);
// Where a label goes on a button sprite of that size: its face, inside the border.
kelvra::Rect ButtonFace(float width, float height);
std::string FieldSprite(int width, int height);
// "theme/spinner", "theme/check", "theme/checkbox", "theme/alert", "theme/dim".
void EnsureSprites();

// A panel that takes the touches that land on it (windows do not let taps through).
kelvra::Node& Panel(kelvra::Node& parent, const std::string& name, const kelvra::Rect& rect,
                    PanelStyle style = PanelStyle::Warm);
// A button with a label child "Text".
kelvra::Button& Button(kelvra::Node& parent, const std::string& name, const std::string& label,
                       const kelvra::Rect& rect, ButtonStyle style = ButtonStyle::Green);
// Dark text for light panels (wraps inside the rectangle).
kelvra::Text& Label(kelvra::Node& parent, const std::string& name, const std::string& text,
                    const kelvra::Rect& rect, int sizePx = kBodyPx, kelvra::Color color = kTextDark,
                    kelvra::TextAlign align = kelvra::TextAlign::Center);
// Big white outlined text for window titles and banners.
kelvra::Text& Title(kelvra::Node& parent, const std::string& name, const std::string& text,
                    const kelvra::Rect& rect, int sizePx = kTitlePx);
kelvra::InputField& InputField(kelvra::Node& parent, const std::string& name, const std::string& placeholder,
                               const kelvra::Rect& rect, bool password = false);
// A check box with a label to its right; the check mark is the child "Checkmark".
kelvra::Toggle& Toggle(kelvra::Node& parent, const std::string& name, const std::string& label,
                       const kelvra::Rect& rect, bool isOn = false);
kelvra::ScrollList& ScrollList(kelvra::Node& parent, const std::string& name, const kelvra::Rect& rect);
kelvra::Image& Image(kelvra::Node& parent, const std::string& name, const std::string& sprite,
                     const kelvra::Rect& rect);
// A full-screen dim layer that takes every touch (put it first in a window's node).
kelvra::Image& Dim(kelvra::Node& parent, const std::string& name = "Dim");

}  // namespace Theme
}  // namespace KelvraMatch
