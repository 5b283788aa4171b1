#include "engine/audio/Synth.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <numbers>
#include <optional>

namespace kelvra::synth {
namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Sine by table with linear interpolation (errors near 1e-7): the music has millions of samples.
class SineTable {
 public:
  static constexpr int kSize = 4096;
  SineTable() {
    // The loop fills one entry beyond the period, so that table_[i + 1] is valid for the last
    // position, i = 4095.
    for (int i = 0; i <= kSize; ++i) table_[i] = std::sin(kTwoPi * i / kSize);
  }
  double operator()(double phase) const {  // any phase >= 0
    double x = phase * (kSize / kTwoPi);
    // Wraps the position into one period: a turn and a quarter gives 5120, which becomes 1024, the
    // same place as a quarter turn.
    x -= kSize * std::floor(x / kSize);
    const int i = static_cast<int>(x);
    const double f = x - i;
    return table_[i] + f * (table_[i + 1] - table_[i]);
  }

 private:
  double table_[kSize + 1];
};
// Filled during static initialization, so no other file's static initializer may synthesize sound:
// the order between the two is not defined.
const SineTable kSin;
// The cosine is the sine a quarter turn ahead, which lets both share one table.
double FastCos(double phase) { return kSin(phase + kTwoPi / 4); }

double WaveAt(Wave wave, double phase) {
  switch (wave) {
    case Wave::Sine:
      return kSin(phase);
    case Wave::Triangle:
      // asin(sin) folds the phase into straight ramps between -pi/2 and pi/2, and 2/pi scales them
      // to -1..1.
      return (2.0 / std::numbers::pi) * std::asin(std::sin(phase));  // AddTone uses a faster form
    case Wave::SoftSquare:  // first odd harmonics only: square-like but not harsh
      return 0.8 * (kSin(phase) + kSin(3 * phase) / 3 + kSin(5 * phase) / 5);
    case Wave::SoftSaw:
      return 0.6 * (kSin(phase) + kSin(2 * phase) / 2 + kSin(3 * phase) / 3 + kSin(4 * phase) / 4);
  }
  return 0;
}

// Small, fast and repeatable: the sounds are the same on every run.
struct XorShift {
  std::uint32_t state;
  // A zero state would stay zero through the shifts and xors below and give -1 for ever, so seed 0
  // is replaced.
  explicit XorShift(std::uint32_t seed) : state(seed ? seed : 0x9E3779B9u) {}
  double Next() {  // [-1, 1)
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    // Dividing by 2^31 maps the 32-bit state to 0..2 before the shift down; a state of 2^31 gives
    // exactly 0.
    return static_cast<double>(state) / 2147483648.0 - 1.0;
  }
};

// Negative times are raised to 0 first, since a negative result would turn into a huge index in
// the unsigned cast.
std::size_t SampleIndex(double sec) { return static_cast<std::size_t>(std::llround(std::max(0.0, sec) * Pcm::kRate)); }

// Adds a value to one sample, so that overlapping voices mix. With wrap the length is fixed and an
// index past the end continues at the start: in 1000 samples, index 1003 lands on 3. Without wrap
// the buffer grows to reach the index, with silence in any gap.
void Put(Pcm& pcm, std::size_t index, double value, bool wrap) {
  if (wrap) {
    if (pcm.samples.empty()) return;
    const std::size_t n = pcm.samples.size();
    while (index >= n) index -= n;
    pcm.samples[index] += static_cast<float>(value);
    return;
  }
  if (index >= pcm.samples.size()) pcm.samples.resize(index + 1, 0.0f);
  pcm.samples[index] += static_cast<float>(value);
}

}  // namespace

float Pcm::Peak() const {
  float peak = 0;
  for (float s : samples) peak = std::max(peak, std::fabs(s));
  return peak;
}

// Only lengthens, padding with silence; a buffer that is already longer keeps its samples.
void Pcm::EnsureLength(double seconds) {
  const std::size_t n = SampleIndex(seconds);
  if (samples.size() < n) samples.resize(n, 0.0f);
}

double Envelope::Level(double t, double durationSec) const {
  if (t < 0 || t >= durationSec) return 0;
  // Short sounds squeeze the envelope: the attack gets at most half the duration and the release
  // at most what remains. With 0.1 s in all, an attack of 0.35 and a release of 0.6 both become
  // 0.05.
  const double a = std::min(attackSec, durationSec * 0.5);
  const double r = std::min(releaseSec, durationSec - a);
  double level;
  if (a > 0 && t < a) {
    level = 0.5 - 0.5 * std::cos(std::numbers::pi * t / a);
  } else {
    const double since = t - a;
    // After decaySec the distance to the sustain level has shrunk to exp(-5), under one percent:
    // with sustain 0.5 the level is then about 0.503.
    level = decaySec > 0 ? sustain + (1 - sustain) * std::exp(-5.0 * since / decaySec) : sustain;
  }
  const double releaseStart = durationSec - r;
  // The release multiplies the current level instead of replacing it, so it starts without a jump
  // wherever the decay has got to.
  if (r > 0 && t > releaseStart) level *= 0.5 + 0.5 * std::cos(std::numbers::pi * (t - releaseStart) / r);
  return level;
}

namespace {

// Walks an envelope sample by sample with one multiply for the decay, instead of an exp() per
// sample; the attack and release use the same raised cosines as Envelope::Level.
class EnvelopeCursor {
 public:
  EnvelopeCursor(const Envelope& env, std::size_t count) : env_(env), count_(count) {
    const double durationSec = static_cast<double>(count) / Pcm::kRate;
    // Rounded down from at most half the duration, so attack_ cannot exceed count and the
    // subtraction on the next line does not wrap below zero.
    attack_ = static_cast<std::size_t>(std::min(env.attackSec, durationSec * 0.5) * Pcm::kRate);
    release_ = std::min(count - attack_, static_cast<std::size_t>(env.releaseSec * Pcm::kRate));
    // The factor for one sample: multiplied in decaySec * kRate times it comes to exp(-5),
    // matching Envelope::Level.
    decayStep_ = env.decaySec > 0 ? std::exp(-5.0 / (env.decaySec * Pcm::kRate)) : 0.0;
  }
  double Next() {
    double level;
    if (i_ < attack_) {
      level = 0.5 - 0.5 * FastCos(std::numbers::pi * static_cast<double>(i_) / static_cast<double>(attack_));
    } else {
      level = env_.sustain + (1 - env_.sustain) * decay_;
      // Advances only outside the attack, so the decay begins at full level when the attack ends.
      decay_ *= decayStep_;
    }
    const std::size_t releaseStart = count_ - release_;
    if (release_ > 0 && i_ > releaseStart)
      level *= 0.5 + 0.5 * FastCos(std::numbers::pi * static_cast<double>(i_ - releaseStart) /
                                   static_cast<double>(release_));
    ++i_;
    return level;
  }

 private:
  Envelope env_;
  std::size_t count_, attack_ = 0, release_ = 0, i_ = 0;
  double decay_ = 1.0, decayStep_ = 0;
};

double Triangle(double phase) {  // phase in [0, 2pi): 0 at 0, 1 at pi/2, -1 at 3pi/2
  const double x = phase / kTwoPi;
  // Works on the fraction of a turn: 0.5 gives 2 - 2 = 0 on the falling part, and 0.875 gives 3.5
  // - 4 = -0.5 on the last rise.
  return x < 0.25 ? 4 * x : (x < 0.75 ? 2 - 4 * x : 4 * x - 4);
}

// One tone or noise burst being added, a run of samples at a time: all its state lives here, so
// stopping anywhere and going on later adds exactly the samples one uninterrupted run would.
class Voice {
 public:
  Voice(const Tone& tone, double startSec, bool wrap)
      : tone_(tone), start_(SampleIndex(startSec)), count_(SampleIndex(tone.durationSec)), wrap_(wrap),
        env_(tone.env, count_), hz_(tone.startHz) {
    // A pitch of zero or less makes an empty voice that is Done from the start; it also keeps the
    // division below away from zero.
    if (tone.startHz <= 0) count_ = 0;
    if (count_ == 0) return;
    const double endHz = tone.endHz > 0 ? tone.endHz : tone.startHz;
    // A constant ratio per sample, so the pitch moves by equal intervals in equal times. From 400
    // to 100 Hz over two samples the factor is 0.5: 400, 200, and 100 at the end. With no endHz
    // the factor is 1.
    glide_ = std::pow(endHz / tone.startHz, 1.0 / static_cast<double>(count_));
    vibratoStep_ = kTwoPi * tone.vibratoHz / Pcm::kRate;
  }
  Voice(double startSec, double durationSec, double startHz, double endHz, double gain,
        const Envelope& envelope, std::uint32_t seed, bool wrap)
      : noise_(true), start_(SampleIndex(startSec)), count_(SampleIndex(durationSec)), wrap_(wrap),
        env_(envelope, count_), rng_(seed), cutoff_(startHz) {
    // Noise uses tone_ only to hold its gain; the pitch and wave in it are not read.
    tone_.gain = gain;
    if (startHz <= 0) count_ = 0;
    // Unlike for a tone, an endHz of 0 does not mean a steady sound here; pass startHz again to
    // hold the cutoff.
    if (count_ > 0) glide_ = std::pow(endHz / startHz, 1.0 / static_cast<double>(count_));
  }

  bool Done() const { return i_ >= count_; }

  // Adds up to maxSamples more samples; returns how many it added.
  std::size_t Write(Pcm& pcm, std::size_t maxSamples) {
    // Compares the remaining count first, because i_ + maxSamples would overflow when maxSamples
    // is kWhole.
    const std::size_t end = count_ - i_ > maxSamples ? i_ + maxSamples : count_;
    const std::size_t from = i_;
    if (noise_) {
      for (; i_ < end; ++i_) {
        // The filter coefficient needs an exp(), so it is refreshed every 32 samples and held
        // between. Counting from the voice's own i_, not from the start of this call, keeps the
        // result the same however the work is sliced.
        if (i_ % 32 == 0) k_ = 1 - std::exp(-kTwoPi * std::min(18000.0, cutoff_) / Pcm::kRate);
        cutoff_ *= glide_;
        low1_ += k_ * (rng_.Next() - low1_);  // two one-pole low-passes: a gentle 12 dB slope
        low2_ += k_ * (low1_ - low2_);
        Put(pcm, start_ + i_, tone_.gain * env_.Next() * low2_ * 2.0, wrap_);
      }
      return end - from;
    }
    for (; i_ < end; ++i_) {
      // The refresh is tied to i_ for the same reason as in the noise filter. A depth of 0.006
      // moves the pitch by at most 0.6 percent either way; vibratoPhase_ may grow beyond a turn
      // because kSin wraps it.
      if (tone_.vibratoHz > 0 && i_ % 16 == 0) {  // vibrato is slow: refresh it every 16 samples
        vibrato_ = 1 + tone_.vibratoDepth * kSin(vibratoPhase_);
        vibratoPhase_ += 16 * vibratoStep_;
      }
      // Vibrato goes into f only. hz_ carries the glide alone, so the wobble does not build up in
      // the base pitch.
      const double f = hz_ * vibrato_;
      hz_ *= glide_;
      phase_ += kTwoPi * f / Pcm::kRate;
      // Keeps the phase in the range Triangle requires. One subtraction is enough as long as f
      // stays below the sample rate.
      if (phase_ >= kTwoPi) phase_ -= kTwoPi;
      const double w = tone_.wave == Wave::Triangle ? Triangle(phase_) : WaveAt(tone_.wave, phase_);
      Put(pcm, start_ + i_, tone_.gain * env_.Next() * w, wrap_);
    }
    return end - from;
  }

 private:
  bool noise_ = false;
  Tone tone_;
  // count_ has to be declared ahead of env_: members are initialized in declaration order, and
  // both constructors build env_ from count_.
  std::size_t start_, count_, i_ = 0;
  bool wrap_;
  EnvelopeCursor env_;
  double glide_ = 1;
  double hz_ = 0, phase_ = 0, vibratoStep_ = 0, vibratoPhase_ = 0, vibrato_ = 1;  // tone
  XorShift rng_{0};                                                             // noise
  double cutoff_ = 0, k_ = 0, low1_ = 0, low2_ = 0;
};

// The largest size_t, used as a sample limit that no voice reaches, so that Write runs to the end
// of the voice.
constexpr std::size_t kWhole = static_cast<std::size_t>(-1);

}  // namespace

void AddTone(Pcm& pcm, const Tone& tone, double startSec, bool wrap) {
  Voice(tone, startSec, wrap).Write(pcm, kWhole);
}

void AddNoise(Pcm& pcm, double startSec, double durationSec, double startHz, double endHz,
              double gain, const Envelope& envelope, std::uint32_t seed, bool wrap) {
  Voice(startSec, durationSec, startHz, endHz, gain, envelope, seed, wrap).Write(pcm, kWhole);
}

void AddChord(Pcm& pcm, Tone shape, const std::vector<double>& pitchesHz, double startSec, bool wrap) {
  for (double hz : pitchesHz) {
    shape.startHz = hz;
    // Zero means the pitch is held, so a glide set in shape is dropped; otherwise all notes would
    // slide to the same end pitch.
    shape.endHz = 0;
    AddTone(pcm, shape, startSec, wrap);
  }
}

// Note 69 is 440 Hz and 12 steps double the frequency: 81 gives 880 Hz and 60 about 261.6 Hz.
double NoteHz(int midiNote) { return 440.0 * std::pow(2.0, (midiNote - 69) / 12.0); }

// Scales up as well as down: a peak of 0.2 with a target of 0.4 doubles all samples. Silence is
// left as it is, which avoids dividing by zero.
void Normalize(Pcm& pcm, float peak) {
  const float current = pcm.Peak();
  if (current <= 0) return;
  const float k = peak / current;
  for (float& s : pcm.samples) s *= k;
}

void Finish(Pcm& pcm, float peak, double edgeFadeSec) {
  Normalize(pcm, peak);
  // Limited to half the sound so that the two ramps do not overlap in a very short one. Because
  // the level was set before fading, a loudest sample that lies inside a ramp ends up below the
  // requested peak.
  const std::size_t fade = std::min(pcm.samples.size() / 2, SampleIndex(edgeFadeSec));
  for (std::size_t i = 0; i < fade; ++i) {
    const float k = static_cast<float>(i) / static_cast<float>(fade);
    pcm.samples[i] *= k;
    pcm.samples[pcm.samples.size() - 1 - i] *= k;
  }
  // Matters when fade is 0, as for a single sample; otherwise the first step of the loop has
  // already silenced both ends.
  if (!pcm.samples.empty()) pcm.samples.back() = 0.0f;
}

std::vector<std::uint8_t> EncodeWav(const Pcm& pcm) {
  const std::uint32_t dataBytes = static_cast<std::uint32_t>(pcm.samples.size() * 2);
  std::vector<std::uint8_t> out;
  out.reserve(44 + dataBytes);
  auto text = [&](const char* s) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(s[i]));
  };
  // WAV numbers are little-endian; shifting the bytes out one by one gives that order on any host.
  auto u32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  auto u16 = [&](std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
  };
  text("RIFF");
  // The RIFF size leaves out its own first 8 bytes: 100 samples make 200 data bytes, a value of
  // 236 here and a file of 244 bytes.
  u32(36 + dataBytes);
  text("WAVE");
  text("fmt ");
  u32(16);
  u16(1);                 // PCM
  u16(1);                 // mono
  u32(Pcm::kRate);
  u32(Pcm::kRate * 2);    // bytes per second
  u16(2);                 // block align
  u16(16);                // bits per sample
  text("data");
  u32(dataBytes);
  for (float s : pcm.samples) {
    // Clamped first, since a value beyond full scale would not fit 16 bits and would flip its sign
    // in the cast. Full scale is 32767 in both directions.
    const long v = std::lround(std::clamp(s, -1.0f, 1.0f) * 32767.0f);
    u16(static_cast<std::uint16_t>(static_cast<std::int16_t>(v)));
  }
  return out;
}

// ---------------------------------------------------------------- effects
namespace {

// Sustain is zero, so the note dies away by itself: Pluck(0.04) is below one percent of its level
// 0.04 s after the attack.
Envelope Pluck(double decaySec) { return Envelope{0.003, decaySec, 0.0, 0.02}; }

// An effect's notes in the order they are mixed, written out whole (MakeEffect) or a slice at a
// time (SlicedSound::Effect): the recipes below add to a score, not to the samples.
struct Score {
  std::vector<Voice> voices;
};
// These overloads mirror the ones for Pcm but only queue a voice. Passing false for wrap lets an
// effect's buffer grow to the end of its longest note.
void AddTone(Score& s, const Tone& tone, double startSec) { s.voices.emplace_back(tone, startSec, false); }
void AddNoise(Score& s, double startSec, double durationSec, double startHz, double endHz, double gain,
              const Envelope& env, std::uint32_t seed) {
  s.voices.emplace_back(startSec, durationSec, startHz, endHz, gain, env, seed, false);
}
void AddChord(Score& s, Tone shape, const std::vector<double>& pitchesHz, double startSec) {
  for (double hz : pitchesHz) {
    shape.startHz = hz;
    shape.endHz = 0;
    AddTone(s, shape, startSec);
  }
}

// A bell-like note: the fundamental and a quieter octave with a faster decay.
void Bell(Score& p, double hz, double at, double len, double gain) {
  // Each higher partial is shorter and weaker, so the sound mellows as it rings: a 0.5 s bell has
  // partials of 0.5, 0.3 and 0.15 s. The factor 3.01 keeps the third slightly off the exact
  // harmonic.
  AddTone(p, Tone{Wave::Sine, hz, 0, len, gain, Pluck(len * 0.9)}, at);
  AddTone(p, Tone{Wave::Sine, hz * 2, 0, len * 0.6, gain * 0.35, Pluck(len * 0.4)}, at);
  AddTone(p, Tone{Wave::Sine, hz * 3.01, 0, len * 0.3, gain * 0.12, Pluck(len * 0.2)}, at);
}

using Recipe = std::function<void(Score&)>;

const std::map<std::string, std::pair<Recipe, float>>& Recipes() {
  // Each recipe with its peak level: frequent small sounds sit lower than rare rewards.
  static const std::map<std::string, std::pair<Recipe, float>> recipes = {
      {"click", {[](Score& p) {
                   AddTone(p, Tone{Wave::Sine, 1900, 1100, 0.045, 0.8, Pluck(0.04)}, 0);
                   AddNoise(p, 0, 0.012, 6000, 3000, 0.15, Pluck(0.01), 11);
                 }, 0.35f}},
      {"swish1", {[](Score& p) {  // a window opens: air rising
                    AddNoise(p, 0, 0.28, 500, 5000, 1.0, Envelope{0.12, 0.1, 0.8, 0.14}, 21);
                  }, 0.32f}},
      {"swish2", {[](Score& p) {  // a window closes: air falling
                    AddNoise(p, 0, 0.24, 4500, 450, 1.0, Envelope{0.05, 0.1, 0.8, 0.16}, 22);
                  }, 0.30f}},
      {"cash", {[](Score& p) {
                  Bell(p, NoteHz(83), 0, 0.12, 0.5);   // B5
                  Bell(p, NoteHz(88), 0.07, 0.45, 0.6);  // E6
                  AddNoise(p, 0.07, 0.2, 9000, 7000, 0.12, Pluck(0.18), 31);
                }, 0.45f}},
      {"gameOver1", {[](Score& p) {  // falling minor line
                       const int notes[] = {67, 63, 60, 55};
                       for (int i = 0; i < 4; ++i)
                         AddTone(p, Tone{Wave::Triangle, NoteHz(notes[i]), 0, i == 3 ? 0.7 : 0.24, 0.6,
                                         Envelope{0.01, 0.2, 0.6, 0.1}, 5, 0.006},
                                 i * 0.22);
                     }, 0.45f}},
      {"gameOver2", {[](Score& p) {  // a long sigh down
                       AddTone(p, Tone{Wave::Triangle, 392, 180, 0.9, 0.6, Envelope{0.02, 0.3, 0.7, 0.3},
                                       6, 0.01},
                               0);
                       AddTone(p, Tone{Wave::Sine, 196, 90, 0.9, 0.3, Envelope{0.02, 0.3, 0.7, 0.3}}, 0);
                     }, 0.42f}},
      {"star1", {[](Score& p) { Bell(p, NoteHz(84), 0, 0.6, 0.6); Bell(p, NoteHz(91), 0.05, 0.5, 0.3); }, 0.45f}},
      {"star2", {[](Score& p) { Bell(p, NoteHz(88), 0, 0.6, 0.6); Bell(p, NoteHz(95), 0.05, 0.5, 0.3); }, 0.45f}},
      {"star3", {[](Score& p) {
                   Bell(p, NoteHz(91), 0, 0.8, 0.6);
                   Bell(p, NoteHz(96), 0.05, 0.7, 0.35);
                   Bell(p, NoteHz(100), 0.1, 0.6, 0.2);
                 }, 0.48f}},
      {"destroy", {[](Score& p) {  // a soft pop
                     AddTone(p, Tone{Wave::Sine, 700, 180, 0.11, 0.9, Pluck(0.1)}, 0);
                     AddNoise(p, 0, 0.05, 3000, 800, 0.25, Pluck(0.04), 41);
                   }, 0.38f}},
      {"iceCrack", {[](Score& p) {  // a few sharp cracks
                      const double at[] = {0, 0.035, 0.09, 0.12};
                      for (int i = 0; i < 4; ++i)
                        AddNoise(p, at[i], 0.06, 9000, 3500, i == 0 ? 1.0 : 0.6, Pluck(0.05), 51 + i);
                      AddTone(p, Tone{Wave::Sine, 2600, 1800, 0.15, 0.15, Pluck(0.12)}, 0);
                    }, 0.40f}},
      {"cageBreak", {[](Score& p) {  // metal: inharmonic partials
                       const double partials[] = {523, 1349, 2117, 2960};
                       for (int i = 0; i < 4; ++i)
                         AddTone(p, Tone{Wave::Sine, partials[i], 0, 0.35, 0.5 / (i + 1), Pluck(0.3 - 0.05 * i)}, 0);
                       AddNoise(p, 0, 0.04, 7000, 4000, 0.3, Pluck(0.03), 61);
                     }, 0.40f}},
      {"appear", {[](Score& p) {
                    AddTone(p, Tone{Wave::Triangle, 700, 1700, 0.16, 0.6, Envelope{0.01, 0.1, 0.5, 0.05}}, 0);
                    Bell(p, 1760, 0.1, 0.25, 0.25);
                  }, 0.36f}},
      {"line", {[](Score& p) {  // a striped piece fires along its row or column
                  AddTone(p, Tone{Wave::SoftSaw, 1400, 260, 0.3, 0.5, Envelope{0.004, 0.2, 0.3, 0.08}}, 0);
                  AddNoise(p, 0, 0.3, 6000, 900, 0.4, Envelope{0.004, 0.2, 0.3, 0.08}, 71);
                }, 0.42f}},
      {"boostBomb", {[](Score& p) {
                  AddTone(p, Tone{Wave::Sine, 130, 38, 0.6, 1.0, Envelope{0.004, 0.45, 0.0, 0.1}}, 0);
                  AddNoise(p, 0, 0.5, 2200, 200, 0.8, Envelope{0.003, 0.35, 0.0, 0.1}, 81);
                }, 0.50f}},
      {"explosion", {[](Score& p) {  // a deep boom with a long rumble
                       AddTone(p, Tone{Wave::Sine, 90, 30, 0.9, 1.0, Envelope{0.004, 0.6, 0.0, 0.25}}, 0);
                       AddNoise(p, 0, 0.8, 1600, 120, 0.9, Envelope{0.003, 0.5, 0.1, 0.3}, 83);
                       AddNoise(p, 0.05, 0.3, 5000, 900, 0.35, Pluck(0.2), 84);
                     }, 0.50f}},
      {"shovel", {[](Score& p) {  // two scoops of earth
                    AddNoise(p, 0, 0.12, 1800, 500, 1.0, Pluck(0.1), 91);
                    AddNoise(p, 0.16, 0.14, 1500, 400, 0.9, Pluck(0.12), 92);
                    AddTone(p, Tone{Wave::Sine, 160, 90, 0.12, 0.4, Pluck(0.1)}, 0.16);
                  }, 0.42f}},
      {"sameColor", {[](Score& p) {  // energy: a rising shimmering chord
                       Tone t{Wave::Triangle, 0, 0, 0.5, 0.3, Envelope{0.06, 0.2, 0.6, 0.2}, 7, 0.01};
                       const int chord[] = {72, 76, 79, 84};
                       for (int i = 0; i < 4; ++i) {
                         t.startHz = NoteHz(chord[i]) * 0.75;
                         t.endHz = NoteHz(chord[i]);
                         AddTone(p, t, i * 0.04);
                       }
                     }, 0.42f}},
      {"pieceBreak1", {[](Score& p) { AddTone(p, Tone{Wave::Sine, 1250, 900, 0.08, 0.8, Pluck(0.07)}, 0); }, 0.30f}},
      {"pieceBreak2", {[](Score& p) { AddTone(p, Tone{Wave::Sine, 1400, 1000, 0.08, 0.8, Pluck(0.07)}, 0); }, 0.30f}},
      {"pieceBreak3", {[](Score& p) { AddTone(p, Tone{Wave::Sine, 1100, 820, 0.09, 0.8, Pluck(0.08)}, 0); }, 0.30f}},
      {"pieceBreak4", {[](Score& p) { AddTone(p, Tone{Wave::Sine, 1560, 1150, 0.07, 0.8, Pluck(0.06)}, 0); }, 0.30f}},
      {"stop", {[](Score& p) { AddTone(p, Tone{Wave::Sine, 190, 95, 0.07, 0.9, Pluck(0.06)}, 0); }, 0.30f}},
      {"landing1", {[](Score& p) { AddTone(p, Tone{Wave::Triangle, 330, 260, 0.05, 0.8, Pluck(0.045)}, 0); }, 0.22f}},
      {"landing2", {[](Score& p) { AddTone(p, Tone{Wave::Triangle, 370, 290, 0.05, 0.8, Pluck(0.045)}, 0); }, 0.22f}},
      {"landing3", {[](Score& p) { AddTone(p, Tone{Wave::Triangle, 415, 330, 0.05, 0.8, Pluck(0.045)}, 0); }, 0.22f}},
      {"reshuffle", {[](Score& p) {  // a flutter up and down
                       const int notes[] = {72, 76, 79, 83, 79, 76, 72, 67};
                       for (int i = 0; i < 8; ++i)
                         AddTone(p, Tone{Wave::Triangle, NoteHz(notes[i]), 0, 0.09, 0.5, Pluck(0.08)}, i * 0.055);
                     }, 0.38f}},
      {"complete", {[](Score& p) {  // the level is won: arpeggio into a major chord
                      const int notes[] = {72, 76, 79, 84};
                      for (int i = 0; i < 4; ++i) Bell(p, NoteHz(notes[i]), i * 0.11, 0.5, 0.45);
                      AddChord(p, Tone{Wave::Triangle, 0, 0, 1.1, 0.22, Envelope{0.04, 0.4, 0.5, 0.5}, 5, 0.004},
                               {NoteHz(60), NoteHz(64), NoteHz(67), NoteHz(72)}, 0.44);
                    }, 0.48f}},
      {"timeOut", {[](Score& p) {  // tick-tock while the time runs out
                     AddTone(p, Tone{Wave::SoftSquare, 880, 0, 0.06, 0.5, Pluck(0.05)}, 0);
                     AddTone(p, Tone{Wave::SoftSquare, 660, 0, 0.06, 0.5, Pluck(0.05)}, 0.25);
                   }, 0.32f}},
      {"alert", {[](Score& p) {  // few moves left
                   AddTone(p, Tone{Wave::Triangle, NoteHz(76), 0, 0.14, 0.6, Envelope{0.01, 0.1, 0.6, 0.04}}, 0);
                   AddTone(p, Tone{Wave::Triangle, NoteHz(81), 0, 0.22, 0.6, Envelope{0.01, 0.1, 0.6, 0.08}}, 0.14);
                 }, 0.36f}},
  };
  return recipes;
}

}  // namespace

// An unknown name gives an empty Pcm. Finish has to come after the last voice, because the peak it
// scales by is that of the whole mix.
Pcm MakeEffect(const std::string& name) {
  Pcm pcm;
  const auto& recipes = Recipes();
  auto it = recipes.find(name);
  if (it == recipes.end()) return pcm;
  Score score;
  it->second.first(score);
  for (Voice& voice : score.voices) voice.Write(pcm, kWhole);
  Finish(pcm, it->second.second);
  return pcm;
}

// ---------------------------------------------------------------- music
namespace {

struct Note {
  // Counted from the start of the song, not of the bar: with four beats to a bar, beat 16 opens
  // the fifth bar.
  double beat;
  double lengthBeats;
  int midi;
};

struct Song {
  double bpm;
  int bars;
  // Must not be empty, and neither may bass: Schedule takes the bar number modulo their sizes.
  std::vector<std::vector<int>> chords;  // one per bar, repeating
  std::vector<int> bass;                 // root per bar
  std::vector<Note> melody;
  bool drums;
};

// The track's notes in the order they are mixed (the order matters: float sums of the same
// samples in another order differ in the last bit). Note tails wrap round the loop point.
std::vector<Voice> Schedule(const Song& song) {
  const double beatSec = 60.0 / song.bpm;
  std::vector<Voice> voices;
  // The true asks for wrapping, so these voices may only be written into a buffer that already has
  // the song's full length.
  auto tone = [&voices](const Tone& t, double at) { voices.emplace_back(t, at, true); };
  for (int bar = 0; bar < song.bars; ++bar) {
    const auto& chord = song.chords[bar % song.chords.size()];
    const double barStart = bar * 4 * beatSec;
    // Pad: slow swell over the whole bar.
    Tone pad{Wave::Triangle, 0, 0, 4 * beatSec + 0.3, 0.10, Envelope{0.35, 0.5, 0.8, 0.6}, 4, 0.003};
    for (int n : chord) {
      // The pad lasts 0.3 s longer than the bar, so each chord fades out under the next, and the
      // last one under the first bar when the track loops.
      pad.startHz = NoteHz(n);
      tone(pad, barStart);
    }
    // Bass on beats 1 and 3 (and a pickup on 4 in the livelier song).
    const double root = NoteHz(song.bass[bar % song.bass.size()]);
    // Beats count from 0 here: 0 and 2 are the first and third of the bar, and 3.5 is half a beat
    // after the fourth.
    for (double beat : song.drums ? std::vector<double>{0, 2, 3.5} : std::vector<double>{0, 2}) {
      tone(Tone{Wave::Sine, root, 0, beatSec * 1.4, 0.32, Envelope{0.01, beatSec * 1.2, 0.3, 0.12}},
           barStart + beat * beatSec);
      tone(Tone{Wave::Triangle, root * 2, 0, beatSec * 0.8, 0.05, Pluck(beatSec * 0.6)}, barStart + beat * beatSec);
    }
    // Plucked arpeggio in eighths through the chord, an octave up.
    static const int pattern[8] = {0, 1, 2, 1, 0, 2, 1, 2};
    for (int i = 0; i < 8; ++i) {
      // The modulo keeps the pattern valid for chords of fewer than three notes. For 60, 64, 67
      // the bar plays 72, 76, 79, 76, 72, 79, 76, 79.
      const int note = chord[pattern[i] % chord.size()] + 12;
      tone(Tone{Wave::Sine, NoteHz(note), 0, beatSec * 0.9, 0.07, Pluck(beatSec * 0.8)}, barStart + i * beatSec / 2);
    }
    if (song.drums) {
      for (int beat = 0; beat < 4; ++beat) {
        const double at = barStart + beat * beatSec;
        if (beat % 2 == 0)  // soft kick
          tone(Tone{Wave::Sine, 120, 45, 0.16, 0.45, Pluck(0.14)}, at);
        else  // brushed snare
          voices.emplace_back(at, 0.12, 3500, 2000, 0.12, Pluck(0.1), 300 + bar * 4 + beat, true);
        // A short tick halfway between beats. Seeds count up by beat, from 500 here and from 300
        // for the snare, so hits differ from one another but repeat exactly on the next run.
        voices.emplace_back(at + beatSec / 2, 0.04, 9000, 8000, 0.05, Pluck(0.035), 500 + bar * 4 + beat, true);
      }
    }
  }
  for (const Note& n : song.melody) {
    // Sounding for 95 percent of the written length leaves a small gap, so that a repeated pitch
    // is heard as a new note.
    tone(Tone{Wave::Triangle, NoteHz(n.midi), 0, n.lengthBeats * beatSec * 0.95, 0.16,
              Envelope{0.015, 0.25, 0.6, 0.08}, 5, 0.004},
         n.beat * beatSec);
    tone(Tone{Wave::Sine, NoteHz(n.midi) * 2, 0, n.lengthBeats * beatSec * 0.6, 0.03, Pluck(0.2)}, n.beat * beatSec);
  }
  return voices;
}

// Shared by MakeMusic and SlicedSound::Step, so that both routes end at the same level.
constexpr float kMusicPeak = 0.42f;

Song MapSong() {
  // Eight bars are 32 beats, and the last melody note, at beat 31 for one beat, ends exactly
  // there. Four chords and four bass notes go round twice.
  return Song{88, 8,
              {{60, 64, 67}, {60, 64, 69}, {60, 65, 69}, {59, 62, 67}},
              {36, 33, 41, 43},
              {{0, 1, 76}, {1, 1, 79}, {2, 1.5, 81}, {3.5, 0.5, 79},
               {4, 1, 76}, {5, 1, 72}, {6, 2, 74},
               {8, 1, 72}, {9, 1, 74}, {10, 1, 76}, {11, 1, 79},
               {12, 3, 74},
               {16, 1, 76}, {17, 1, 79}, {18, 1.5, 84}, {19.5, 0.5, 81},
               {20, 1, 79}, {21, 1, 76}, {22, 2, 81},
               {24, 1, 79}, {25, 1, 76}, {26, 1, 74}, {27, 1, 72},
               {28, 2, 74}, {30, 1, 71}, {31, 1, 67}},
              false};
}

Song LevelSong() {
  // At 116 beats a minute the 32 beats last about 16.6 s. The final true adds drums and the extra
  // bass note at beat 3.5.
  return Song{116, 8,
              {{59, 62, 67}, {59, 64, 67}, {60, 64, 67}, {57, 62, 66}},
              {43, 40, 36, 38},
              {{0, .5, 71}, {.5, .5, 74}, {1, 1, 79}, {2, .5, 78}, {2.5, .5, 79}, {3, 1, 81},
               {4, 1, 79}, {5, .5, 76}, {5.5, .5, 74}, {6, 2, 71},
               {8, .5, 72}, {8.5, .5, 76}, {9, 1, 79}, {10, .5, 81}, {10.5, .5, 79}, {11, 1, 76},
               {12, 1, 78}, {13, 1, 81}, {14, 2, 74},
               {16, 1, 83}, {17, .5, 81}, {17.5, .5, 79}, {18, 1, 74}, {19, 1, 79},
               {20, .5, 76}, {20.5, .5, 78}, {21, 1, 79}, {22, 1, 71}, {23, 1, 76},
               {24, 1, 79}, {25, .5, 76}, {25.5, .5, 72}, {26, 1, 76}, {27, 1, 79},
               {28, 1.5, 78}, {29.5, .5, 76}, {30, 1, 74}, {31, 1, 69}},
              true};
}

}  // namespace

double MusicLengthSec(int track) {
  if (track != 0 && track != 1) return 0;
  const Song song = track == 0 ? MapSong() : LevelSong();
  // The same formula sets the buffer length in MakeMusic and SlicedSound::Music; they have to
  // agree, or a track played once would be reported as over at the wrong time.
  return song.bars * 4 * 60.0 / song.bpm;
}

Pcm MakeMusic(int track) {
  if (track != 0 && track != 1) return {};
  const Song song = track == 0 ? MapSong() : LevelSong();
  Pcm pcm;
  // Has to precede the voices: Put drops wrapped samples while the buffer is empty, and this
  // length is where the tails fold back.
  pcm.EnsureLength(song.bars * 4 * 60.0 / song.bpm);
  for (Voice& voice : Schedule(song)) voice.Write(pcm, kWhole);
  // Not Finish, whose fades at both ends would be heard as a dip each time the track loops.
  Normalize(pcm, kMusicPeak);
  return pcm;
}

// ---------------------------------------------------------------- incremental music

struct SlicedSound::State {
  // Music goes through the phases in this order; an effect goes from Notes straight to Done, and
  // music that turns out silent skips Scale.
  enum class Phase { Notes, Peak, Scale, Done };
  Phase phase = Phase::Done;
  Pcm pcm;
  std::vector<Voice> voices;
  std::size_t next = 0;   // voice being written (Notes), or sample reached (Peak, Scale)
  float peak = 0, scale = 1;
  std::optional<float> effectPeak;  // an effect: Finish (short, at once) instead of the scaling
};

// A fresh state is Done and empty, which is what Music and Effect return for an unknown track or
// name.
SlicedSound::SlicedSound() : state_(std::make_unique<State>()) {}

SlicedSound SlicedSound::Music(int track) {
  SlicedSound sound;
  if (track != 0 && track != 1) return sound;
  const Song song = track == 0 ? MapSong() : LevelSong();
  sound.state_->pcm.EnsureLength(song.bars * 4 * 60.0 / song.bpm);
  sound.state_->voices = Schedule(song);
  sound.state_->phase = State::Phase::Notes;
  return sound;
}

SlicedSound SlicedSound::Effect(const std::string& name) {
  SlicedSound sound;
  const auto& recipes = Recipes();
  auto it = recipes.find(name);
  if (it == recipes.end()) return sound;
  Score score;
  it->second.first(score);
  sound.state_->voices = std::move(score.voices);
  // Being set also marks the sound as an effect: Step then calls Finish instead of running the
  // Peak and Scale phases.
  sound.state_->effectPeak = it->second.second;
  sound.state_->phase = State::Phase::Notes;
  return sound;
}

// Defined here because deleting a State needs its full definition, which only this file has. A
// moved-from sound has no state, so Done, Step and Take must not be called on it.
SlicedSound::~SlicedSound() = default;
SlicedSound::SlicedSound(SlicedSound&&) noexcept = default;
SlicedSound& SlicedSound::operator=(SlicedSound&&) noexcept = default;

bool SlicedSound::Done() const { return state_->phase == State::Phase::Done; }

// Does up to the given amount of work and returns true once the sound is complete. One call may
// pass through several voices and phases; next and the voices remember the place for the following
// call.
bool SlicedSound::Step(std::size_t samples) {
  State& s = *state_;
  std::vector<float>& out = s.pcm.samples;
  // Every sample of work counts one: a note's sample, a look for the peak, a scaling.
  while (samples > 0 && s.phase != State::Phase::Done) {
    switch (s.phase) {
      case State::Phase::Notes:
        if (s.next == s.voices.size()) {
          s.voices = {};
          s.next = 0;
          s.phase = State::Phase::Peak;
          if (s.effectPeak) {
            // Not charged against samples, so the call that ends an effect does slightly more work
            // than it was asked for.
            Finish(s.pcm, *s.effectPeak);
            s.phase = State::Phase::Done;
          }
          break;
        }
        // Write returns at most samples, so the count cannot wrap below zero. An empty voice
        // returns 0 but is Done, so the loop still moves on.
        samples -= s.voices[s.next].Write(s.pcm, samples);
        if (s.voices[s.next].Done()) ++s.next;
        break;
      case State::Phase::Peak: {  // as Normalize: the loudest sample sets the scale
        const std::size_t n = std::min(out.size() - s.next, samples);
        for (const std::size_t end = s.next + n; s.next < end; ++s.next) s.peak = std::max(s.peak, std::fabs(out[s.next]));
        samples -= n;
        // The slice ran out before the end; s.peak keeps the maximum so far, and scaling must wait
        // until all samples have been seen.
        if (s.next < out.size()) break;
        s.next = 0;
        s.scale = s.peak > 0 ? kMusicPeak / s.peak : 1.0f;
        // Silence has nothing to scale, so it is finished here. An empty buffer also takes this
        // way out.
        s.phase = s.peak > 0 ? State::Phase::Scale : State::Phase::Done;
        break;
      }
      case State::Phase::Scale: {
        const std::size_t n = std::min(out.size() - s.next, samples);
        for (const std::size_t end = s.next + n; s.next < end; ++s.next) out[s.next] *= s.scale;
        samples -= n;
        if (s.next == out.size()) s.phase = State::Phase::Done;
        break;
      }
      case State::Phase::Done: break;
    }
  }
  return Done();
}

Pcm SlicedSound::Take() {
  // Call it once Done() is true; earlier it would hand out a partial, unscaled mix.
  Pcm pcm = std::move(state_->pcm);
  // A moved-from vector has no guaranteed contents, so the buffer is reset explicitly and a second
  // Take returns an empty Pcm.
  state_->pcm = {};
  return pcm;
}

}  // namespace kelvra::synth
