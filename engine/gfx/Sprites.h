#pragma once
#include <functional>
#include <string>

#include "engine/gfx/PixelCanvas.h"
#include "engine/gfx/Renderer.h"

namespace kelvra {

// Named sprites generated at start. Register a canvas under a name; Get returns its texture in the
// current renderer (created on first use, recreated if the renderer changes). Unknown names log
// once and return 0.
class Sprites {
 public:
  static void Register(const std::string& name, PixelCanvas canvas);
  // A width x height sprite whose pixels `draw` makes the first time they are needed (its canvas,
  // or its texture in a renderer that shows pixels). Under a renderer that shows none, its texture
  // has the size alone and it is never drawn: for large generated pictures a headless run never
  // looks at.
  static void RegisterDrawn(const std::string& name, int width, int height, std::function<PixelCanvas()> draw);
  static bool Has(const std::string& name);
  static TextureId Get(const std::string& name);
  static Vec2 Size(const std::string& name);       // pixel size of the registered canvas
  static const PixelCanvas* Canvas(const std::string& name);  // the registered pixels, or nullptr
  static void Clear();                             // forget everything (tests)
};

}  // namespace kelvra
