/*
 * Fills a buffer from the operating system's random source in a loop, since one call may not cover
 * the whole size.
 */
#include "engine/core/Portability.h"

#include <unistd.h>
#if !defined(__EMSCRIPTEN__)
#include <sys/random.h>
#endif

namespace kelvra {

bool FillRandomBytes(void* bytes, std::size_t size) {
  auto* out = static_cast<unsigned char*>(bytes);
  while (size > 0) {
#if defined(__EMSCRIPTEN__)
    // The browser's crypto.getRandomValues, 256 bytes at most per call.
    const std::size_t chunk = size < 256 ? size : 256;
    if (::getentropy(out, chunk) != 0) return false;
    const std::size_t got = chunk;
#else
    const ssize_t n = ::getrandom(out, size, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    const std::size_t got = static_cast<std::size_t>(n);
#endif
    // A short read of 200 out of 512 bytes leaves 312 for the next round.
    out += got;
    size -= got;
  }
  return true;
}

}  // namespace kelvra
