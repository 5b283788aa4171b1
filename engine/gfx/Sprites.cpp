#include "engine/gfx/Sprites.h"

#include <map>
#include <set>

#include "engine/core/Log.h"

namespace kelvra {
namespace {

struct Entry {
  PixelCanvas canvas{0, 0};
  std::function<PixelCanvas()> draw;   // pixels not made yet (RegisterDrawn)
  int width = 0, height = 0;
  TextureId texture = 0;
  Renderer* owner = nullptr;
  std::uint64_t generation = 0;
};

std::map<std::string, Entry, std::less<>>& Registry() {
  thread_local std::map<std::string, Entry, std::less<>> registry;   // per thread, as the engine
  return registry;
}
std::set<std::string>& Reported() {
  thread_local std::set<std::string> reported;
  return reported;
}

// The texture belongs to the renderer that is current and was current when it was made.
bool Owned(const Entry& e) {
  // The generation is compared too, since a new renderer can sit at the address of a destroyed
  // one.
  return e.texture != 0 && e.owner == Renderer::Current() && e.generation == Renderer::Generation();
}

void Draw(Entry& e) {
  if (!e.draw) return;
  auto draw = std::move(e.draw);
  e.draw = nullptr;
  e.canvas = draw();
}

void Release(Entry& e) {
  // An id that is no longer owned is only forgotten, because its owner may be gone.
  if (Owned(e)) e.owner->DestroyTexture(e.texture);
  e.texture = 0;
  e.owner = nullptr;
}

}  // namespace

void Sprites::Register(const std::string& name, PixelCanvas canvas) {
  Entry& e = Registry()[name];
  Release(e);
  e.draw = nullptr;
  e.width = canvas.width();
  e.height = canvas.height();
  e.canvas = std::move(canvas);
}

void Sprites::RegisterDrawn(const std::string& name, int width, int height, std::function<PixelCanvas()> draw) {
  Entry& e = Registry()[name];
  Release(e);
  e.canvas = PixelCanvas(0, 0);
  e.draw = std::move(draw);
  e.width = width;
  e.height = height;
}

bool Sprites::Has(const std::string& name) { return Registry().count(name) > 0; }

TextureId Sprites::Get(const std::string& name) {
  auto it = Registry().find(name);
  if (it == Registry().end()) {
    if (Reported().insert(name).second) Log::Write("sprite not found: \"" + name + "\"");
    return 0;
  }
  Entry& e = it->second;
  if (Owned(e)) return e.texture;
  Renderer* r = Renderer::Current();
  if (!r || e.width <= 0 || e.height <= 0) return 0;
  if (r->ShowsPixels()) Draw(e);
  e.texture = r->CreateTexture(e.width, e.height, e.draw ? nullptr : e.canvas.pixels().data());
  e.owner = r;
  e.generation = Renderer::Generation();
  return e.texture;
}

Vec2 Sprites::Size(const std::string& name) {
  auto it = Registry().find(name);
  if (it == Registry().end()) return {};
  return {static_cast<float>(it->second.width), static_cast<float>(it->second.height)};
}

const PixelCanvas* Sprites::Canvas(const std::string& name) {
  auto it = Registry().find(name);
  if (it == Registry().end()) return nullptr;
  Draw(it->second);
  return &it->second.canvas;
}

void Sprites::Clear() {
  for (auto& [name, e] : Registry()) Release(e);
  Registry().clear();
  Reported().clear();
}

}  // namespace kelvra
