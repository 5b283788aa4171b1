// What the page's own script (and the browser test) may ask the game about what is on screen:
// whether a node is shown and where, its text, where a board square stands, and the level's
// state. It tells nothing a player cannot see. Positions are in canvas pixels (the 720 x 1280
// canvas, or a taller one on a longer screen, centred in the page's canvas element).
#include <emscripten.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "board/LevelManager.h"
#include "engine/app/ScriptPlayer.h"
#include "engine/core/Node.h"
#include "engine/gfx/Renderer.h"

using KelvraMatch::LevelManager;

namespace {

char g_buffer[1024];  // a node path in (UTF-8, zero-ended), a node's text out
float g_x = -1, g_y = -1;

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE char* kelvra_probe_buffer() { return g_buffer; }
EMSCRIPTEN_KEEPALIVE int kelvra_probe_buffer_room() { return static_cast<int>(sizeof g_buffer); }
EMSCRIPTEN_KEEPALIVE float kelvra_probe_x() { return g_x; }
EMSCRIPTEN_KEEPALIVE float kelvra_probe_canvas_height() { return kelvra::Renderer::CanvasHeight(); }
EMSCRIPTEN_KEEPALIVE float kelvra_probe_y() { return g_y; }

// The node the buffer names ("**/A/B" as in the game's scripts): 1 when it is shown (its centre
// then in kelvra_probe_x/y), 0 when it is hidden or missing.
EMSCRIPTEN_KEEPALIVE int kelvra_probe_node() {
  const kelvra::Node* node = kelvra::ScriptContext::FindNode(g_buffer);
  if (!kelvra::ScriptContext::IsShown(node)) return 0;
  const kelvra::Vec2 c = node->WorldRect().Center();
  g_x = c.x;
  g_y = c.y;
  return 1;
}

// The text shown on or below the node the buffer names, copied into the buffer: its length in
// bytes, or -1 when there is no such node or text.
EMSCRIPTEN_KEEPALIVE int kelvra_probe_text() {
  kelvra::Node* node = kelvra::ScriptContext::FindNode(g_buffer);
  const auto text = node ? kelvra::ScriptContext::ReadText(*node) : std::nullopt;
  if (!text) return -1;
  const std::size_t n = std::min(text->size(), sizeof g_buffer - 1);
  std::memcpy(g_buffer, text->data(), n);
  g_buffer[n] = '\0';
  return static_cast<int>(n);
}

// Square (col, row) of the open board: 1 with its centre in kelvra_probe_x/y, 0 without a board
// or off it.
EMSCRIPTEN_KEEPALIVE int kelvra_probe_square(int col, int row) {
  const LevelManager* lm = LevelManager::TryInstance();
  if (!lm || col < 0 || row < 0 || col >= lm->settings().maxCols || row >= lm->settings().maxRows) return 0;
  const kelvra::Vec2 c = lm->SquareCanvasCenter(col, row);
  g_x = c.x;
  g_y = c.y;
  return 1;
}

// The level's state (board/LevelTypes.h GameState), -1 without a board.
EMSCRIPTEN_KEEPALIVE int kelvra_probe_level_state() {
  return LevelManager::TryInstance() ? static_cast<int>(LevelManager::Instance().gameStatus()) : -1;
}

// 1 when the board takes a chain now (the last move has settled).
EMSCRIPTEN_KEEPALIVE int kelvra_probe_settled() { return LevelManager::TryInstance() && LevelManager::Instance().Settled(); }

// Pieces in the chain being drawn now (0 without a board or a chain).
EMSCRIPTEN_KEEPALIVE int kelvra_probe_chain_length() {
  return LevelManager::TryInstance() ? LevelManager::Instance().chainLength() : 0;
}

// The seed the open board was dealt from (the server's attempt's), in decimal, copied into the
// buffer: its length in bytes, or -1 without a board.
EMSCRIPTEN_KEEPALIVE int kelvra_probe_dealt_seed() {
  const LevelManager* lm = LevelManager::TryInstance();
  if (!lm) return -1;
  const std::string seed = std::to_string(lm->dealtSeed());
  std::memcpy(g_buffer, seed.c_str(), seed.size() + 1);
  return static_cast<int>(seed.size());
}

EMSCRIPTEN_KEEPALIVE int kelvra_probe_score() { return LevelManager::TryInstance() ? LevelManager::Instance().score() : 0; }
EMSCRIPTEN_KEEPALIVE int kelvra_probe_stars() { return LevelManager::TryInstance() ? LevelManager::Instance().stars() : 0; }

}  // extern "C"
