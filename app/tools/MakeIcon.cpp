// kelvra-make-icon FILE.png SIZE: writes the program's icon (the desktop entry's picture).
#include <cstdio>
#include <cstdlib>

#include "engine/app/AppIcon.h"
#include "engine/gfx/Png.h"

int main(int argc, char** argv) {
  // A wrong argument count gives 0, and so does atoi for text that is not a number, so the range
  // check below catches both.
  const int size = argc == 3 ? std::atoi(argv[2]) : 0;
  if (size < 16 || size > 1024) {
    std::fprintf(stderr, "usage: kelvra-make-icon FILE.png SIZE (16..1024)\n");
    return 2;
  }
  const kelvra::PixelCanvas icon = kelvra::AppIcon(size);
  // Status 1 means the write failed, 2 wrong usage.
  if (!kelvra::WritePng(argv[1], size, size, icon.pixels().data())) {
    std::fprintf(stderr, "kelvra-make-icon: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
