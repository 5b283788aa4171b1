// What a window shows, read back from the X server: frames drawn through the kept picture reach
// the window, and a frame redrawn in part keeps the rest of the last one. Needs a display (the
// suite runs this under Xvfb); without one it says so and passes.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <memory>

#include "engine/core/Log.h"
#include "engine/gfx/SdlRenderer.h"

#if KELVRA_HAVE_X11
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#endif

namespace kelvra {
namespace {

#if KELVRA_HAVE_X11

class WindowRendererTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY") || !*std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    Log::SetEcho(false);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    ASSERT_STREQ(SDL_GetCurrentVideoDriver(), "x11");
    // Half the canvas: a canvas pixel is half a window pixel.
    window_ = SDL_CreateWindow("window test", 0, 0, 360, 640, SDL_WINDOW_SHOWN);
    ASSERT_NE(window_, nullptr) << SDL_GetError();
    renderer_ = std::make_unique<SdlRenderer>(window_);
    ASSERT_TRUE(renderer_->ok());
    // After the renderer: an OpenGL one may make the window anew.
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    ASSERT_TRUE(SDL_GetWindowWMInfo(window_, &info)) << SDL_GetError();
    display_ = info.info.x11.display;
    xwindow_ = info.info.x11.window;
    // Shown before anything is drawn: a window mapped later would lose what it showed.
    for (int i = 0; i < 50; ++i) {
      SDL_PumpEvents();
      XWindowAttributes a;
      if (XGetWindowAttributes(display_, xwindow_, &a) && a.map_state == IsViewable) break;
      SDL_Delay(20);
    }
  }
  void TearDown() override {
    renderer_.reset();
    if (window_) SDL_DestroyWindow(window_);
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  // The colour the window shows at a canvas point, once the X server has it (it may take a moment
  // to arrive), or the last one seen.
  Color Shown(Vec2 canvas, Color want) {
    Color got{};
    for (int i = 0; i < 100; ++i) {
      XImage* im = XGetImage(display_, xwindow_, static_cast<int>(canvas.x / 2), static_cast<int>(canvas.y / 2), 1, 1,
                             AllPlanes, ZPixmap);
      if (im) {
        const unsigned long p = XGetPixel(im, 0, 0);
        XDestroyImage(im);
        got = Color{static_cast<std::uint8_t>(p >> 16), static_cast<std::uint8_t>(p >> 8), static_cast<std::uint8_t>(p),
                    255};
        if (got == want) return got;
      }
      SDL_Delay(20);
    }
    return got;
  }

  SDL_Window* window_ = nullptr;
  std::unique_ptr<SdlRenderer> renderer_;
  Display* display_ = nullptr;
  Window xwindow_ = 0;
};

TEST_F(WindowRendererTest, FramesThroughTheKeptPictureReachTheWindowWholeAndInPart) {
  SdlRenderer& r = *renderer_;
  const Color red{200, 30, 40, 255}, blue{30, 60, 210, 255}, green{40, 190, 70, 255};
  // The first frame makes the kept picture and is drawn whole.
  EXPECT_FALSE(r.SetPartialRedraw(nullptr));
  r.BeginFrame(red);
  r.EndFrame();
  EXPECT_EQ(Shown({100, 100}, red), red) << "a whole frame reaches the window";
  // The next frames redraw the top-left quarter only: the rest still shows the first frame.
  const Rect quarter{0, 0, 360, 640};
  ASSERT_TRUE(r.SetPartialRedraw(&quarter));
  r.BeginFrame(blue);
  r.FillRect({100, 100, 100, 100}, green);
  r.EndFrame();
  EXPECT_EQ(Shown({50, 50}, blue), blue) << "the part redrawn";
  EXPECT_EQ(Shown({150, 150}, green), green) << "what was drawn in the part";
  EXPECT_EQ(Shown({600, 1000}, red), red) << "the rest, kept from the last frame";
  ASSERT_TRUE(r.SetPartialRedraw(&quarter));
  r.BeginFrame(blue);
  r.EndFrame();
  EXPECT_EQ(Shown({150, 150}, blue), blue) << "a second part frame over the first";
  EXPECT_EQ(Shown({600, 1000}, red), red);
}

#endif

}  // namespace
}  // namespace kelvra
