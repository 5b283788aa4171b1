#include "app/web/PageBridge.h"

#include <string>

#include <emscripten.h>
#include <emscripten/html5.h>

#include "engine/app/Application.h"
#include "engine/audio/AudioOutput.h"
#include "engine/core/Engine.h"
#include "engine/core/Input.h"
#include "engine/core/Log.h"
#include "engine/gfx/SdlRenderer.h"
#include "engine/io/Preferences.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/InputField.h"
#include "online/ConnectionErrorGUI.h"

namespace KelvraMatch {
namespace {

kelvra::Application* g_app = nullptr;

EM_JS(void, kelvra_keyboard_show, (int kind), { Module.kelvraKeyboard.show(kind); });
EM_JS(void, kelvra_keyboard_hide, (), { Module.kelvraKeyboard.hide(); });
EM_JS(void, kelvra_pieces_show, (int slot, int sx, int sy, int sw, int sh, int x, int y, int w, int h, const void* rgba),
      { Module.kelvraPieces.show(slot, sx, sy, sw, sh, x, y, w, h, rgba); });
EM_JS(void, kelvra_pieces_clear, (), { Module.kelvraPieces.clear(); });

// What kind of box a field needs (bridge.js reads the same numbers): 1 text, 2 a password, 3 a
// new password, 4 an e-mail address, 5 a user name.
int FieldKind(const kelvra::InputField& field) {
  using Purpose = kelvra::InputField::Purpose;
  switch (field.purpose) {
    case Purpose::CurrentPassword: return 2;
    case Purpose::NewPassword: return 3;
    case Purpose::Email: return 4;
    case Purpose::Username: return 5;
    case Purpose::Text: break;
  }
  return field.password ? 2 : 1;
}

// The box follows the game's focus: up while a field is focused, away when none is.
void FollowFocus() {
  static kelvra::InputField* shown = nullptr;
  static int shownKind = 0;
  kelvra::InputField* focused = kelvra::EventSystem::Focused();
  const int kind = focused ? FieldKind(*focused) : 0;
  if (focused == shown && kind == shownKind) return;
  if (focused) kelvra_keyboard_show(kind);
  else kelvra_keyboard_hide();
  shown = focused;
  shownKind = kind;
}

// The game pauses while the page is hidden or the phone is held sideways.
bool g_hidden = false, g_sideways = false;
void UpdateSuspended() {
  if (g_app) g_app->SetSuspended(g_hidden || g_sideways);
}

EM_BOOL OnVisibility(int, const EmscriptenVisibilityChangeEvent* e, void*) {
  if (!g_app) return EM_FALSE;
  if (e->hidden) {
    // The page may not come back: what is not saved yet is saved now.
    kelvra::Preferences::Instance().Flush();
    kelvra::Log::Write("page: hidden, the game pauses");
  } else {
    kelvra::Log::Write("page: shown, the game goes on");
  }
  g_hidden = e->hidden;
  UpdateSuspended();
  return EM_FALSE;
}

}  // namespace

void InstallPageBridge(kelvra::Application& app) {
  g_app = &app;
  // No sound before the first touch or key (bridge.js ends the hold): the browser would keep it
  // silent anyway, and opening the device and making the sounds would weigh on the page's start.
  kelvra::AudioOutput::HoldDevice(true);
  // A frame redrawn in small parts (a pulse, the tutorial's hand) shows them in small canvases
  // over the game's (bridge.js): the browser then takes in only those, not the whole canvas.
  if (auto* renderer = dynamic_cast<kelvra::SdlRenderer*>(app.renderer())) {
    using Px = kelvra::SdlRenderer::PixelRect;
    renderer->SetPartShower({[](int slot, const Px& piece, const Px& part, const std::uint8_t* rgba) {
                               kelvra_pieces_show(slot, piece.x, piece.y, piece.w, piece.h, part.x, part.y, part.w,
                                                  part.h, rgba);
                             },
                             [] { kelvra_pieces_clear(); }});
  }
  app.engine().framePollers().ConnectForever(FollowFocus);
  emscripten_set_visibilitychange_callback(nullptr, EM_FALSE, OnVisibility);
}

void RunPageLoop() {
  EM_ASM({
    Module.kelvraSideways.tell();
    Module.kelvraLoop.start();
  });
  emscripten_exit_with_live_runtime();
}

}  // namespace KelvraMatch

// Called by bridge.js.
extern "C" {

// One pass of the frame loop: milliseconds until the next step is due (0: the next animation
// frame), or -1 once the program has ended.
EMSCRIPTEN_KEEPALIVE double kelvra_page_frame() {
  kelvra::Application* app = KelvraMatch::g_app;
  if (!app) return -1;
  if (app->StepFrame(false)) {
    kelvra::Preferences::Instance().Flush();
    KelvraMatch::g_app = nullptr;
    return -1;
  }
  return app->SecondsUntilNextStep() * 1000;
}

// The kind of the text field (FieldKind) a touch at this point of the canvas (CSS pixels from
// its top left) lands on, 0 when it lands on none.
EMSCRIPTEN_KEEPALIVE int kelvra_page_field_at(float x, float y) {
  if (!KelvraMatch::g_app) return 0;
  auto* renderer = dynamic_cast<kelvra::SdlRenderer*>(KelvraMatch::g_app->renderer());
  const kelvra::Vec2 at = renderer ? renderer->WindowToCanvas({x, y}) : kelvra::Vec2{x, y};
  auto* field = dynamic_cast<kelvra::InputField*>(kelvra::EventSystem::TopGraphicAt(at));
  if (!field || !field->AcceptsPointer()) return 0;
  return KelvraMatch::FieldKind(*field);
}

// The player's first touch or key: the sound may start now.
EMSCRIPTEN_KEEPALIVE void kelvra_page_gesture() { kelvra::AudioOutput::HoldDevice(false); }

// The browser's online event: requests waiting for the network are tried now.
EMSCRIPTEN_KEEPALIVE void kelvra_page_online() { KelvraMatch::ConnectionErrorGUI::NetworkBack(); }

// 1 while the phone is held sideways (the page shows its "turn your phone" screen), 0 upright.
EMSCRIPTEN_KEEPALIVE void kelvra_page_sideways(int sideways) {
  if (KelvraMatch::g_sideways == (sideways != 0)) return;
  KelvraMatch::g_sideways = sideways != 0;
  kelvra::Log::Write(sideways ? "page: held sideways, the game pauses" : "page: upright, the game goes on");
  KelvraMatch::UpdateSuspended();
}

// Frames the game has drawn and shown since it started (the browser test counts them at rest).
EMSCRIPTEN_KEEPALIVE double kelvra_page_frames_drawn() {
  return KelvraMatch::g_app ? static_cast<double>(KelvraMatch::g_app->presentedFrames()) : 0;
}

// Typed text arrives as UTF-8 in this buffer (bridge.js writes it, then calls kelvra_page_text).
char g_typed[1024];
EMSCRIPTEN_KEEPALIVE char* kelvra_page_text_buffer() { return g_typed; }
EMSCRIPTEN_KEEPALIVE int kelvra_page_text_room() { return static_cast<int>(sizeof g_typed); }
EMSCRIPTEN_KEEPALIVE void kelvra_page_text(int length) {
  if (length <= 0 || length > static_cast<int>(sizeof g_typed)) return;
  kelvra::Input::PushText(std::string(g_typed, static_cast<std::size_t>(length)));
  kelvra::Engine::RequestRedraw();
}

// 1 Backspace, 2 Return, 3 Tab, 4 Escape (the back key).
EMSCRIPTEN_KEEPALIVE void kelvra_page_key(int code) {
  static const kelvra::Key keys[] = {kelvra::Key::Backspace, kelvra::Key::Return, kelvra::Key::Tab,
                                     kelvra::Key::Escape};
  if (code >= 1 && code <= 4) kelvra::Input::PushKey(keys[code - 1]);
  kelvra::Engine::RequestRedraw();
}

}  // extern "C"
