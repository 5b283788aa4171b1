// kelvra-audio-check FILE (--sound | --silence) [--last SECONDS] [--rate HZ] [--channels N]
// Reads raw signed 16-bit little-endian audio as SDL's "disk" driver writes it and prints its
// length, peak and loudest 50 ms. --sound fails unless something is audible; --silence fails
// unless every sample is (near) zero. --last looks only at the final seconds of the file.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: kelvra-audio-check FILE (--sound | --silence) [--last SECONDS] [--rate HZ] [--channels N]\n");
    return 2;
  }
  bool wantSound = false, wantSilence = false;
  double lastSec = 0;
  int rate = 44100, channels = 2;
  for (int i = 2; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--sound")) wantSound = true;
    else if (!std::strcmp(argv[i], "--silence")) wantSilence = true;
    else if (!std::strcmp(argv[i], "--last") && i + 1 < argc) lastSec = std::atof(argv[++i]);
    else if (!std::strcmp(argv[i], "--rate") && i + 1 < argc) rate = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--channels") && i + 1 < argc) channels = std::atoi(argv[++i]);
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "audio-check: cannot read %s\n", argv[1]);
    return 1;
  }
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::int16_t> samples(bytes.size() / 2);
  for (std::size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[2 * i]) |
                                           (static_cast<std::uint8_t>(bytes[2 * i + 1]) << 8));
  const std::size_t perSec = static_cast<std::size_t>(rate) * channels;
  std::size_t from = 0;
  if (lastSec > 0 && samples.size() > lastSec * perSec) from = samples.size() - static_cast<std::size_t>(lastSec * perSec);
  int peak = 0;
  double loudest = 0;  // RMS of the loudest 50 ms window
  const std::size_t window = perSec / 20;
  for (std::size_t w = from; w < samples.size(); w += window) {
    double sum = 0;
    const std::size_t end = std::min(samples.size(), w + window);
    for (std::size_t i = w; i < end; ++i) {
      peak = std::max(peak, std::abs(static_cast<int>(samples[i])));
      sum += static_cast<double>(samples[i]) * samples[i];
    }
    if (end > w) loudest = std::max(loudest, std::sqrt(sum / static_cast<double>(end - w)));
  }
  const double seconds = static_cast<double>(samples.size() - from) / static_cast<double>(perSec);
  std::printf("audio-check: %s: %.2f s examined (of %.2f s), peak %d, loudest 50 ms RMS %.0f\n", argv[1], seconds,
              static_cast<double>(samples.size()) / static_cast<double>(perSec), peak, loudest);
  if (seconds < 0.5) {
    std::fprintf(stderr, "audio-check: too little audio was written\n");
    return 1;
  }
  if (wantSound && loudest < 300) {
    std::fprintf(stderr, "audio-check: expected sound, found silence\n");
    return 1;
  }
  if (wantSilence && peak > 64) {
    std::fprintf(stderr, "audio-check: expected silence, found sound\n");
    return 1;
  }
  return 0;
}
