// Frame costs of the engine: update plus render of a 500-node scene, resuming 10,000 routines, a
// frame among many idle behaviours, and the real game scenes drawn at 720 x 1280 into the software
// surface.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "engine/core/Behaviour.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Scenes.h"
#include "engine/gfx/Graphic.h"
#include "engine/gfx/HeadlessRenderer.h"
#include "engine/gfx/RenderScene.h"
#include "engine/gfx/Sprites.h"
#include "board/Item.h"
#include "board/LevelManager.h"
#include "common/LaunchOptions.h"
#include "scenes/SceneRegistry.h"

using namespace kelvra;

namespace {

// A sprite-like graphic: one textured quad per node.
class Quad : public Graphic {
 public:
  TextureId texture = 0;
  void Draw(Renderer& r, const DrawContext& ctx) override { r.DrawTexture(texture, ctx.rect, color_, ctx.rotationDeg); }
};

// Moves its node a little every frame, so every frame has work and a redraw.
class Drift : public Behaviour {
 public:
  float phase = 0;
  void Update() override {
    phase += 0.05f;
    node().SetLocalPosition({360 + 300 * std::sin(phase), node().localPosition().y});
  }
};

// The engine with a renderer hooked up as the program does it.
struct Rig {
  explicit Rig(HeadlessRenderer::Mode mode) : renderer(mode) {
    Log::SetEcho(false);
    Renderer::SetCurrent(&renderer);
    engine.render = [this] {
      renderer.BeginFrame({26, 22, 44, 255});
      RenderScene(engine.Root(), renderer);
      renderer.EndFrame();
    };
  }
  ~Rig() {
    Scenes::Clear();
    Renderer::SetCurrent(nullptr);
  }
  Engine engine;
  HeadlessRenderer renderer;
};

void BuildNodes(Rig& rig, int count) {
  PixelCanvas c(48, 48);
  c.FillCircle({24, 24}, 20, {220, 80, 90, 255});
  const TextureId tex = rig.renderer.CreateTexture(48, 48, c.pixels().data());
  Node& root = rig.engine.Root().AddChild("Scene");
  for (int i = 0; i < count; ++i) {
    // Nested a few levels deep, like panels holding widgets.
    Node& parent = i % 10 == 0 ? root : *root.Child(root.ChildCount() - 1);
    Node& n = parent.AddChild("N" + std::to_string(i));
    n.SetLocalPosition({static_cast<float>(i % 20) * 30, static_cast<float>(i / 20) * 40});
    n.SetSize({48, 48});
    n.AddComponent<Quad>().texture = tex;
    n.AddComponent<Drift>().phase = static_cast<float>(i);
  }
}

void BM_HeadlessFrame500Nodes(benchmark::State& state) {
  Rig rig(static_cast<HeadlessRenderer::Mode>(state.range(0)));
  BuildNodes(rig, 500);
  rig.engine.Step(1.0 / 60);
  for (auto _ : state) rig.engine.Step(1.0 / 60);
  state.counters["draws/frame"] =
      static_cast<double>(rig.renderer.stats().drawCalls) / static_cast<double>(rig.renderer.stats().frames);
}
BENCHMARK(BM_HeadlessFrame500Nodes)->ArgName("pixels")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

class Waiter : public Behaviour {
 public:
  int routines = 0;
  long resumed = 0;
  void Start() override {
    for (int i = 0; i < routines; ++i) StartRoutine(Loop(this));
  }
  static Routine Loop(Waiter* self) {
    for (;;) {
      co_await NextFrame();
      ++self->resumed;
    }
  }
};

void BM_Resume10000Routines(benchmark::State& state) {
  Rig rig(HeadlessRenderer::Mode::Counting);
  rig.engine.render = nullptr;  // routines only
  Node& root = rig.engine.Root();
  for (int i = 0; i < 100; ++i) root.AddChild("W").AddComponent<Waiter>().routines = 100;
  rig.engine.Step(1.0 / 60);
  for (auto _ : state) rig.engine.Step(1.0 / 60);
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_Resume10000Routines)->Unit(benchmark::kMicrosecond);

// A behaviour with nothing to do per frame (an image's or a label's kind).
class Still : public Behaviour {};

// One frame with 50 moving behaviours among N that do nothing per frame: the per-pass lists make
// the cost follow the 50, not N.
void BM_FrameAmongIdleBehaviours(benchmark::State& state) {
  Rig rig(HeadlessRenderer::Mode::Counting);
  rig.engine.render = nullptr;
  Node& root = rig.engine.Root();
  for (int i = 0; i < 50; ++i) root.AddChild("Moving").AddComponent<Drift>();
  for (int i = 0; i < state.range(0); ++i) root.AddChild("Still").AddComponent<Still>();
  rig.engine.Step(1.0 / 60);
  for (auto _ : state) rig.engine.Step(1.0 / 60);
}
BENCHMARK(BM_FrameAmongIdleBehaviours)->ArgName("idle")->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);

// The program's scenes at full canvas size in the software surface: one forced redraw per frame.
// "map" is the campaign scene showing its map; "striped" is level 1 with eight striped pieces, their
// arrows sliding.
void LoadGameScene(Rig& rig, const char* scene) {
  const std::string name = scene;
  const bool level = name == "game" || name == "striped";
  KelvraMatch::LaunchOptions::Current().level = level ? std::optional<int>(1) : std::nullopt;
  KelvraMatch::RegisterGameScenes();
  Scenes::Load(level || name == "map" ? "game" : scene);
  for (int i = 0; i < 30; ++i) rig.engine.Step(1.0 / 60);  // let entrance animations settle
  if (name != "striped") return;
  for (int i = 0; i < 240 && KelvraMatch::LevelManager::Instance().gameStatus() != KelvraMatch::GameState::Playing; ++i)
    rig.engine.Step(1.0 / 60);
  int made = 0;
  for (KelvraMatch::Item* it : KelvraMatch::LevelManager::Instance().GetItems()) {
    if (made >= 8 || !it->IsOrdinary()) continue;
    it->NextType = made++ % 2 ? KelvraMatch::ItemsTypes::HORIZONTAL_STRIPPED : KelvraMatch::ItemsTypes::VERTICAL_STRIPPED;
    it->ChangeType();
  }
  for (int i = 0; i < 60; ++i) rig.engine.Step(1.0 / 60);
}

// pixels:0 is the CPU cost of the frame (update and draw submission); pixels:1 adds the software
// rasteriser drawing every pixel of the 720 x 1280 canvas.
void BM_GameSceneFrame(benchmark::State& state, const char* scene) {
  Random::Seed(7);
  Rig rig(static_cast<HeadlessRenderer::Mode>(state.range(0)));
  LoadGameScene(rig, scene);
  for (auto _ : state) {
    Engine::RequestRedraw();
    rig.engine.Step(1.0 / 60);
  }
  state.counters["draws/frame"] =
      static_cast<double>(rig.renderer.stats().drawCalls) / static_cast<double>(rig.renderer.stats().frames);
}
BENCHMARK_CAPTURE(BM_GameSceneFrame, login, "login")->ArgName("pixels")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_GameSceneFrame, game, "game")->ArgName("pixels")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_GameSceneFrame, striped, "striped")->ArgName("pixels")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_GameSceneFrame, map, "map")->ArgName("pixels")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// From an empty engine to the first drawn frame of a scene (sprite generation included).
void BM_FirstFrame(benchmark::State& state, const char* scene) {
  for (auto _ : state) {
    Sprites::Clear();
    Rig rig(HeadlessRenderer::Mode::Pixels);
    KelvraMatch::LaunchOptions::Current().level = std::string(scene) == "game" ? std::optional<int>(1) : std::nullopt;
    KelvraMatch::RegisterGameScenes();
    Scenes::Load(scene);
    while (rig.renderer.stats().frames < 2) rig.engine.Step(1.0 / 60);  // frame 1 loads, frame 2 draws the scene
  }
}
BENCHMARK_CAPTURE(BM_FirstFrame, login, "login")->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_CAPTURE(BM_FirstFrame, game, "game")->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
