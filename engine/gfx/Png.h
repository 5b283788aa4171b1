#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace kelvra {

// PNG files of RGBA images (8 bits per channel, non-interlaced), compressed with zlib.
std::vector<std::uint8_t> EncodePng(int width, int height, const std::uint8_t* rgba);
// Writes through a temporary file and a rename, so a reader never sees half a picture.
bool WritePng(const std::string& path, int width, int height, const std::uint8_t* rgba);

}  // namespace kelvra
