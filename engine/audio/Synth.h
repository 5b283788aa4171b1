#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kelvra::synth {

// Mono floating-point sound in [-1, 1] at a fixed rate; converted to 16-bit WAV for the mixer.
struct Pcm {
  static constexpr int kRate = 44100;
  std::vector<float> samples;

  double DurationSec() const { return static_cast<double>(samples.size()) / kRate; }
  float Peak() const;
  // Grows the buffer so that it holds at least seconds of sound.
  void EnsureLength(double seconds);
};

// Noise has its own function (AddNoise) with a swept filter.
enum class Wave { Sine, Triangle, SoftSquare, SoftSaw };

// Attack / decay / sustain / release. The attack is a raised cosine and the release ends at exactly
// zero, so a note never starts or stops with a click.
struct Envelope {
  double attackSec = 0.005;
  double decaySec = 0.05;
  double sustain = 0.7;      // level after the decay, 0..1
  double releaseSec = 0.05;  // fade to zero at the end of the note
  double Level(double t, double durationSec) const;
};

// One note or sweep. The pitch glides exponentially from startHz to endHz over the note (a chirp
// when they differ).
struct Tone {
  Wave wave = Wave::Sine;
  double startHz = 440;
  double endHz = 0;          // 0: same as startHz
  double durationSec = 0.2;
  double gain = 0.5;
  Envelope env{};
  double vibratoHz = 0;
  double vibratoDepth = 0;   // fraction of the pitch
};

// Adds a tone at startSec. With wrap, samples past the end wrap to the beginning (seamless loops).
void AddTone(Pcm& pcm, const Tone& tone, double startSec, bool wrap = false);
// Adds low-passed noise whose cutoff sweeps from startHz to endHz (swishes, cracks, hats).
void AddNoise(Pcm& pcm, double startSec, double durationSec, double startHz, double endHz,
              double gain, const Envelope& env, std::uint32_t seed, bool wrap = false);
// Adds a chord: one tone per pitch with the same shape.
void AddChord(Pcm& pcm, Tone shape, const std::vector<double>& pitchesHz, double startSec,
              bool wrap = false);

// Frequency of a MIDI note number (69 = A4 = 440 Hz).
double NoteHz(int midiNote);

// Scales to the given peak and fades the first and last few milliseconds to zero.
void Finish(Pcm& pcm, float peak, double edgeFadeSec = 0.004);
// For loops: scales to the peak only; the ends already meet because tails were wrapped.
void Normalize(Pcm& pcm, float peak);

// A mono 16-bit PCM WAV file image of the sound, which SDL_mixer converts to the device format.
std::vector<std::uint8_t> EncodeWav(const Pcm& pcm);

// The generated effect of that name (the names of SoundBase's catalogue); empty when unknown.
Pcm MakeEffect(const std::string& name);
// Track 0: calm loop for the map and menus. Track 1: livelier loop for levels.
Pcm MakeMusic(int track);
// Length of a track's loop without generating it; 0 for an unknown track.
double MusicLengthSec(int track);

// A sound made a slice at a time, so that no frame spends long on it: the notes of MakeMusic or
// MakeEffect in the same order, each one resumable mid-way, then the same scaling. However it is
// sliced, the finished sound is the whole render's, sample for sample.
class SlicedSound {
 public:
  static SlicedSound Music(int track);               // an unknown track is done at once, and empty
  static SlicedSound Effect(const std::string& name);  // likewise an unknown name
  ~SlicedSound();
  SlicedSound(SlicedSound&&) noexcept;
  SlicedSound& operator=(SlicedSound&&) noexcept;

  // Does at most `samples` samples of work (a note's sample, or a pass over one finished sample);
  // true once the sound is finished.
  bool Step(std::size_t samples);
  bool Done() const;
  // The finished sound (call once Done); it holds nothing afterwards.
  Pcm Take();

 private:
  SlicedSound();
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace kelvra::synth
