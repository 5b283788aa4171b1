// The shared windows drawn for real into the headless renderer's software surface: what the player
// sees is checked at a few telling points, and the picture is kept next to the build for a look.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/gfx/HeadlessRenderer.h"
#include "engine/gfx/RenderScene.h"
#include "engine/gfx/SdlRenderer.h"
#include "support/TestEngine.h"
#include "online/ConnectionErrorGUI.h"
#include "ui/SharedOverlays.h"
#include "online/WaitingScreenUI.h"

namespace KelvraMatch {
namespace {

using kelvra::Color;
using kelvra::Vec2;

// Draws the shared overlays into a software surface and checks single pixels of the result.
// Rendered owns the engine and the renderer, builds the overlays under a scene node and points the
// engine's render hook at the renderer. Its Shot lets time pass, forces a frame, saves it as an
// image and returns the same pixels as a Picture. The tests then sample that at node centres or
// fixed points, and skip themselves when there is no pixel surface.
struct Picture {
  std::vector<std::uint8_t> rgba;
  int w = 0, h = 0;
  Color At(Vec2 canvas) const {
    const int x = static_cast<int>(canvas.x), y = static_cast<int>(canvas.y);
    // Rows are w pixels wide at 4 bytes a pixel: with w = 720 the point (20, 20) starts at byte
    // (20 * 720 + 20) * 4 = 57680. The point must lie inside the picture.
    const std::size_t i = (static_cast<std::size_t>(y) * w + x) * 4;
    return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
  }
};

struct Rendered {
  kelvra::test::TestEngine t;
  kelvra::HeadlessRenderer renderer{kelvra::HeadlessRenderer::Mode::Pixels};
  kelvra::Node* scene = nullptr;
  static constexpr Color kBackground{90, 200, 230, 255};  // bright, so the dim layer shows

  Rendered() {
    kelvra::Renderer::SetCurrent(&renderer);
    t.engine.render = [this] {
      renderer.BeginFrame(kBackground);
      kelvra::RenderScene(t.Root(), renderer);
      renderer.EndFrame();
    };
    scene = &t.Root().AddChild("LoginScene");
    BuildSharedOverlays(*scene);
    t.Step();
  }
  // The current renderer is a pointer to a member of this object, so it is cleared before that
  // member goes away.
  ~Rendered() { kelvra::Renderer::SetCurrent(nullptr); }

  Picture Shot(const std::string& file) {
    t.RunFor(1.0);  // windows finish swelling in
    kelvra::Engine::RequestRedraw();
    t.Step();
    Picture p;
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(renderer.pixels() && renderer.pixels()->ReadPixels(p.rgba, p.w, p.h));
    const std::filesystem::path dir = std::filesystem::path(KELVRA_BINARY_DIR) / "screenshots";
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(renderer.SaveScreenshot((dir / file).string()));
    return p;
  }
  Vec2 CenterOf(const std::string& path) { return scene->Get(path).WorldRect().Center(); }
};

// Less than half the background in red and green: below 45 and below 100.
bool Dimmed(Color c) { return c.r < Rendered::kBackground.r / 2 && c.g < Rendered::kBackground.g / 2; }

TEST(SharedWindowsRenderTest, ConnectionWindowCoversTheSceneWithItsButtons) {
  Rendered r;
  if (!r.renderer.pixels()) GTEST_SKIP() << "no software surface";
  ConnectionErrorGUI::Show("", [] {});
  const Picture p = r.Shot("connection_error.png");
  // At uses canvas positions directly as pixel positions, so the samples below only hit their
  // targets when the surface is as wide as the canvas.
  ASSERT_EQ(p.w, 720);
  const Color retry = p.At(r.CenterOf("ConnectionErrorGUI/ConnectionError/Retry") + Vec2{-90, 0});
  const Color exit = p.At(r.CenterOf("ConnectionErrorGUI/ConnectionError/Exit") + Vec2{-90, 0});
  const Color corner = p.At({20, 20});
  EXPECT_GT(retry.g, retry.r) << "Retry is green";
  EXPECT_GT(exit.r, exit.g) << "Exit is red";
  EXPECT_TRUE(Dimmed(corner)) << "the scene behind is dimmed";
}

TEST(SharedWindowsRenderTest, WaitingScreenDimsEverythingAndShowsTheIndicator) {
  Rendered r;
  if (!r.renderer.pixels()) GTEST_SKIP() << "no software surface";
  const Picture before = r.Shot("waiting_hidden.png");
  EXPECT_EQ(before.At({20, 20}), Rendered::kBackground) << "hidden overlay draws nothing";
  WaitingScreenUI::TryInstance()->Show(true);
  const Picture p = r.Shot("waiting_shown.png");
  EXPECT_TRUE(Dimmed(p.At({20, 20})));
  // Some spoke of the indicator is bright near the centre.
  int bright = 0;
  for (int dx = -54; dx <= 54; dx += 2)
    for (int dy = -54; dy <= 54; dy += 2) {
      const Color c = p.At({360.0f + dx, 640.0f + dy});
      bright += (c.r > 200 && c.g > 200 && c.b > 200) ? 1 : 0;
    }
  EXPECT_GT(bright, 20);
}

}  // namespace
}  // namespace KelvraMatch
