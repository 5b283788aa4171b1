/*
 * Turns RGBA pixels into a PNG in memory and saves it to disk. EncodePng writes the signature,
 * then the header, the compressed rows and the end marker, each through PutChunk. WritePng encodes
 * first, so a failure there touches no file, then writes a temporary file and renames it into
 * place.
 */
#include "engine/gfx/Png.h"

#include <zlib.h>

#include <cstdio>
#include <filesystem>

#include "engine/core/Log.h"

namespace kelvra {
namespace {

// PNG stores its numbers with the highest byte first, whatever the machine's own order.
void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 24));
  out.push_back(static_cast<std::uint8_t>(v >> 16));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}

void PutChunk(std::vector<std::uint8_t>& out, const char type[4], const std::vector<std::uint8_t>& data) {
  // The length counts the data alone, without the type or the CRC.
  PutU32(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t typeAt = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  // The CRC covers the chunk type and its data.
  const uLong crc = crc32(0L, out.data() + typeAt, static_cast<uInt>(4 + data.size()));
  PutU32(out, static_cast<std::uint32_t>(crc));
}

}  // namespace

std::vector<std::uint8_t> EncodePng(int width, int height, const std::uint8_t* rgba) {
  // An empty result means failure; WritePng relies on that.
  if (width <= 0 || height <= 0 || !rgba) return {};
  std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

  std::vector<std::uint8_t> ihdr;
  PutU32(ihdr, static_cast<std::uint32_t>(width));
  PutU32(ihdr, static_cast<std::uint32_t>(height));
  ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});  // 8-bit depth, RGBA, deflate, adaptive filters, no interlace
  PutChunk(out, "IHDR", ihdr);

  // Each row: filter type 1 (Sub), which suits flat interface colours well.
  const std::size_t stride = static_cast<std::size_t>(width) * 4;
  std::vector<std::uint8_t> raw((stride + 1) * height);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* dst = &raw[y * (stride + 1)];
    const std::uint8_t* src = rgba + y * stride;
    dst[0] = 1;
    // Each byte is stored as its difference from the same channel one pixel to the left, wrapping
    // modulo 256. Reds of 200 and 203 become 200 and 3, and a run of equal pixels becomes zeros.
    for (std::size_t i = 0; i < stride; ++i)
      dst[1 + i] = static_cast<std::uint8_t>(src[i] - (i >= 4 ? src[i - 4] : 0));
  }
  // Starts as the worst-case size; compress2 replaces it with the real one, to which the buffer is
  // then cut.
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  std::vector<std::uint8_t> packed(packedSize);
  if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 6) != Z_OK)
    return {};
  packed.resize(packedSize);
  PutChunk(out, "IDAT", packed);
  PutChunk(out, "IEND", {});
  return out;
}

bool WritePng(const std::string& path, int width, int height, const std::uint8_t* rgba) {
  const std::vector<std::uint8_t> png = EncodePng(width, height, rgba);
  if (png.empty()) {
    Log::Write("screenshot: nothing to write to " + path);
    return false;
  }
  // Writing beside the target keeps an existing picture intact if the write fails.
  const std::string tmp = path + ".tmp";
  std::FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) {
    Log::Write("screenshot: cannot write " + path);
    return false;
  }
  const bool ok = std::fwrite(png.data(), 1, png.size(), f) == png.size();
  // Buffered bytes may fail to reach the disk only at closing, so that result counts too. fclose
  // comes first in the test so that it runs even after a short write.
  if (std::fclose(f) != 0 || !ok) {
    std::remove(tmp.c_str());
    Log::Write("screenshot: cannot write " + path);
    return false;
  }
  std::error_code ec;
  // The error_code form reports failure through ec instead of throwing.
  std::filesystem::rename(tmp, path, ec);
  if (ec) {
    std::remove(tmp.c_str());
    Log::Write("screenshot: cannot write " + path + ": " + ec.message());
    return false;
  }
  return true;
}

}  // namespace kelvra
