#pragma once
#include "engine/gfx/PixelCanvas.h"

namespace kelvra {

// The program's icon at any size: a gold star on a rounded violet tile. The window shows it, and
// the build writes it as the desktop icon.
PixelCanvas AppIcon(int sizePx);

}  // namespace kelvra
