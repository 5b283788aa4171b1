// kelvra-png-check FILE [--min-colors N] [--size WxH] [--no-bar R,G,B]
// Decodes an 8-bit RGB/RGBA PNG (as our screenshots are written), verifies every chunk CRC and
// prints its size and number of distinct colours. Fails when the picture has fewer than N colours
// (default 2: not a single flat colour), another size than asked for, or a bar of the colour
// R,G,B across its top or bottom (its first or last row all within 6 of that colour).
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

// Reads a big-endian number, as PNG stores them: 00 00 02 D0 is 720. Widening before the shift
// keeps a high first byte out of int's sign bit.
std::uint32_t U32(const std::uint8_t* p) {
  return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

int Fail(const std::string& why) {
  std::fprintf(stderr, "png-check: %s\n", why.c_str());
  return 1;
}

// Picks the neighbour closest to a + b - c, ties going to a, then b. For a=10, b=20, c=12 the
// estimate is 18, the distances are 8, 2 and 6, and b wins.
int Paeth(int a, int b, int c) {
  const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return pa <= pb && pa <= pc ? a : (pb <= pc ? b : c);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Fail("usage: kelvra-png-check FILE [--min-colors N] [--size WxH] [--no-bar R,G,B]");
  std::size_t minColors = 2;
  int wantW = 0, wantH = 0;
  int bar[3] = {-1, -1, -1};
  for (int i = 2; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--min-colors")) minColors = std::stoul(argv[i + 1]);
    if (!std::strcmp(argv[i], "--size")) std::sscanf(argv[i + 1], "%dx%d", &wantW, &wantH);
    if (!std::strcmp(argv[i], "--no-bar")) std::sscanf(argv[i + 1], "%d,%d,%d", &bar[0], &bar[1], &bar[2]);
  }
  bool barAtTop = false, barAtBottom = false;
  std::ifstream in(argv[1], std::ios::binary);
  std::vector<std::uint8_t> f((std::istreambuf_iterator<char>(in)), {});
  static const std::uint8_t kSig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (f.size() < 8 || std::memcmp(f.data(), kSig, 8) != 0) return Fail(std::string(argv[1]) + ": not a PNG");
  int w = 0, h = 0, channels = 0;
  std::vector<std::uint8_t> idat;
  for (std::size_t at = 8; at + 12 <= f.size();) {
    const std::uint32_t len = U32(&f[at]);
    if (at + 12 + len > f.size()) return Fail("truncated chunk");
    const std::string type(reinterpret_cast<const char*>(&f[at + 4]), 4);
    if (crc32(0, &f[at + 4], 4 + len) != U32(&f[at + 8 + len])) return Fail("bad CRC in " + type);
    const std::uint8_t* d = &f[at + 8];
    if (type == "IHDR") {
      w = static_cast<int>(U32(d));
      h = static_cast<int>(U32(d + 4));
      if (d[8] != 8 || (d[9] != 6 && d[9] != 2) || d[12] != 0) return Fail("unsupported PNG format");
      channels = d[9] == 6 ? 4 : 3;
    } else if (type == "IDAT") {
      idat.insert(idat.end(), d, d + len);
    }
    at += 12 + len;
  }
  if (w <= 0 || h <= 0) return Fail("no IHDR");
  const std::size_t stride = static_cast<std::size_t>(w) * channels;
  std::vector<std::uint8_t> raw((stride + 1) * h);
  uLongf rawLen = static_cast<uLongf>(raw.size());
  if (uncompress(raw.data(), &rawLen, idat.data(), static_cast<uLong>(idat.size())) != Z_OK || rawLen != raw.size())
    return Fail("image data does not inflate to the expected size");
  std::vector<std::uint8_t> prev(stride, 0), cur(stride);
  std::set<std::uint32_t> colors;
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* row = &raw[y * (stride + 1)];
    for (std::size_t i = 0; i < stride; ++i) {
      const int a = i >= std::size_t(channels) ? cur[i - channels] : 0, b = prev[i],
                c = i >= std::size_t(channels) ? prev[i - channels] : 0;
      int v = row[1 + i];
      switch (row[0]) {
        case 0: break;
        case 1: v += a; break;
        case 2: v += b; break;
        case 3: v += (a + b) / 2; break;
        case 4: v += Paeth(a, b, c); break;
        default: return Fail("bad filter type");
      }
      cur[i] = static_cast<std::uint8_t>(v);
    }
    bool barRow = bar[0] >= 0;
    for (int x = 0; x < w; ++x) {
      const std::uint8_t* p = &cur[x * channels];
      colors.insert((std::uint32_t(p[0]) << 16) | (std::uint32_t(p[1]) << 8) | p[2]);
      for (int k = 0; k < 3; ++k) barRow = barRow && std::abs(p[k] - bar[k]) <= 6;
    }
    if (y == 0) barAtTop = barRow;
    if (y == h - 1) barAtBottom = barRow;
    prev.swap(cur);
  }
  std::printf("%s: %dx%d, %zu colours\n", argv[1], w, h, colors.size());
  if (wantW && (w != wantW || h != wantH)) return Fail("expected " + std::to_string(wantW) + "x" + std::to_string(wantH));
  if (colors.size() < minColors) return Fail("the picture has only " + std::to_string(colors.size()) + " colour(s)");
  if (barAtTop || barAtBottom) return Fail(std::string("a bar of the given colour across the ") + (barAtTop ? "top" : "bottom"));
  return 0;
}
