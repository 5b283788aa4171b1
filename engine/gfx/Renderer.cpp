#include "engine/gfx/Renderer.h"

namespace kelvra {
namespace {
thread_local Renderer* g_current = nullptr;   // per thread, as the engine
thread_local std::uint64_t g_generation = 0;
thread_local float g_canvasHeight = Renderer::kCanvasHeight;
}  // namespace

float Renderer::CanvasHeight() { return g_canvasHeight; }
void Renderer::SetCanvasHeight(float height) { g_canvasHeight = height; }

Renderer* Renderer::Current() { return g_current; }

void Renderer::SetCurrent(Renderer* renderer) {
  g_current = renderer;
  ++g_generation;
}

std::uint64_t Renderer::Generation() { return g_generation; }

}  // namespace kelvra
