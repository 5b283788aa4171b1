// kelvra-make-icon FILE.png SIZE [maskable]: writes the program's icon (the desktop entry's
// picture, the page's icons). "maskable": the icon inside the middle 72 % of a full square of
// the page's background colour, the part that every home screen's mask shape keeps.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/app/AppIcon.h"
#include "engine/gfx/Png.h"

int main(int argc, char** argv) {
  const bool maskable = argc == 4 && std::strcmp(argv[3], "maskable") == 0;
  const int size = argc == 3 || maskable ? std::atoi(argv[2]) : 0;
  if (size < 16 || size > 1024) {
    std::fprintf(stderr, "usage: kelvra-make-icon FILE.png SIZE (16..1024) [maskable]\n");
    return 2;
  }
  kelvra::PixelCanvas icon = kelvra::AppIcon(size);
  if (maskable) {
    const int inner = size * 72 / 100, at = (size - inner) / 2;
    const kelvra::PixelCanvas small = kelvra::AppIcon(inner);
    icon.Clear(kelvra::Color{26, 22, 44, 255});
    for (int y = 0; y < inner; ++y)
      for (int x = 0; x < inner; ++x) {
        const kelvra::Color c = small.GetPixel(x, y);
        icon.BlendPixel(at + x, at + y, kelvra::Color{c.r, c.g, c.b, 255}, c.a / 255.0f);
      }
  }
  if (!kelvra::WritePng(argv[1], size, size, icon.pixels().data())) {
    std::fprintf(stderr, "kelvra-make-icon: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
