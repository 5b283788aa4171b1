#include "engine/audio/AudioOutput.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/core/Log.h"

namespace kelvra {
namespace {

constexpr int kMusicChannels = 2;    // 0 and 1, taking turns
constexpr int kEffectChannels = 16;  // 2 .. 17
constexpr int kEffectsGroup = 1;

// Adding 0.5 rounds to the nearest step instead of cutting down: 0.7 of 128 is 89.6, which becomes
// 90 and not 89.
int ToMixVolume(float v) { return static_cast<int>(std::clamp(v, 0.0f, 1.0f) * MIX_MAX_VOLUME + 0.5f); }

// Expects the mixer to be open already, as OpenMixerOutput leaves it, and takes over closing it.
// Effect loudness is set on each chunk, music loudness on the channel, so the two volumes stay
// independent.
class MixerOutput final : public AudioOutput {
 public:
  MixerOutput() = default;
  ~MixerOutput() override {
    // The order matters: channels stop before their chunks are freed, and chunks are freed while
    // the mixer is still open. The raw buffers go last, with clips_, after nothing refers to them.
    Mix_HaltChannel(-1);
    for (Clip& c : clips_)
      if (c.chunk) Mix_FreeChunk(c.chunk);
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

  bool Audible() const override { return true; }

  std::unique_ptr<PendingClip> BeginLoad(synth::Pcm pcm, bool music) override;
  // A clip already in the device's format; the chunk plays straight from `raw`.
  int AddRaw(std::vector<std::uint8_t> raw, bool music) {
    // Mix_QuickLoad_RAW copies nothing, so the chunk points into raw's heap buffer. Moving the
    // vector into clips_, or clips_ growing later, keeps that buffer at the same address; resizing
    // or copying it would leave the chunk dangling.
    Mix_Chunk* chunk = raw.empty() ? nullptr : Mix_QuickLoad_RAW(raw.data(), static_cast<Uint32>(raw.size()));
    if (!chunk) {
      Log::Write(std::string("Audio: could not load a generated track: ") + Mix_GetError());
      return -1;
    }
    // Music chunks stay at full volume because PlayMusic and SetMusicVolume scale their channel.
    // An effect loaded after a volume change must pick up the current setting here.
    Mix_VolumeChunk(chunk, music ? MIX_MAX_VOLUME : ToMixVolume(effectsVolume_));
    clips_.push_back({chunk, music, std::move(raw)});
    return static_cast<int>(clips_.size()) - 1;
  }

  int Load(const synth::Pcm& pcm, bool music) override {
    if (pcm.samples.empty()) return -1;
    const std::vector<std::uint8_t> wav = synth::EncodeWav(pcm);
    // The stream reads wav in place, and the 1 passed below makes the mixer close it. The decoded
    // chunk owns its samples, so wav may go at the end of this call and the clip's raw stays
    // empty.
    SDL_RWops* rw = SDL_RWFromConstMem(wav.data(), static_cast<int>(wav.size()));
    Mix_Chunk* chunk = rw ? Mix_LoadWAV_RW(rw, 1) : nullptr;
    if (!chunk) {
      Log::Write(std::string("Audio: could not load a generated sound: ") + Mix_GetError());
      return -1;
    }
    Mix_VolumeChunk(chunk, music ? MIX_MAX_VOLUME : ToMixVolume(effectsVolume_));
    clips_.push_back({chunk, music, {}});
    return static_cast<int>(clips_.size()) - 1;
  }

  void PlayEffect(int clip) override {
    Mix_Chunk* chunk = ChunkOf(clip);
    if (!chunk) return;
    // Channel -1 means the first free unreserved one, so an effect cannot land on the two music
    // channels.
    if (Mix_PlayChannel(-1, chunk, 0) >= 0) return;
    // Every effect channel is busy: cut the oldest rather than drop the new sound.
    const int oldest = Mix_GroupOldest(kEffectsGroup);
    if (oldest >= 0) {
      Mix_HaltChannel(oldest);
      Mix_PlayChannel(oldest, chunk, 0);
    }
  }

  void SetEffectsVolume(float volume01) override {
    effectsVolume_ = std::clamp(volume01, 0.0f, 1.0f);
    for (Clip& c : clips_)
      if (!c.music) Mix_VolumeChunk(c.chunk, ToMixVolume(effectsVolume_));
  }

  void PlayMusic(int clip, bool loop, double fadeInSec) override {
    Mix_Chunk* chunk = ChunkOf(clip);
    if (!chunk) return;
    // Fades out the current track on its own channel while the new one starts on the other, so
    // both sound for up to a quarter of a second.
    StopMusic(0.25);
    musicChannel_ = 1 - musicChannel_;
    // After two quick changes this channel may still be fading out an older track. It is halted
    // before the volume is set, since ending a fade puts back the channel's earlier volume, and
    // the fade-in then rises to the volume set here.
    Mix_HaltChannel(musicChannel_);
    Mix_Volume(musicChannel_, ToMixVolume(musicVolume_));
    Mix_FadeInChannel(musicChannel_, chunk, loop ? -1 : 0, static_cast<int>(std::max(0.0, fadeInSec) * 1000));
  }

  void StopMusic(double fadeOutSec) override {
    const int ms = static_cast<int>(std::max(0.0, fadeOutSec) * 1000);
    for (int ch = 0; ch < kMusicChannels; ++ch) {
      if (!Mix_Playing(ch)) continue;
      // A zero duration starts no fade, so a channel that is not already fading out goes to the
      // halt below.
      if (ms > 0) Mix_FadeOutChannel(ch, ms);
      // SDL_mixer does not fade out a channel that is still fading in from silence: cut it.
      if (Mix_FadingChannel(ch) != MIX_FADING_OUT) Mix_HaltChannel(ch);
    }
  }

  void SetMusicVolume(float volume01) override {
    musicVolume_ = std::clamp(volume01, 0.0f, 1.0f);
    Mix_Volume(musicChannel_, ToMixVolume(musicVolume_));
  }

  bool MusicPlaying() const override {
    // A track on its way out counts as stopped, so this turns false right after StopMusic even
    // while the tail is still heard.
    return Mix_Playing(musicChannel_) && Mix_FadingChannel(musicChannel_) != MIX_FADING_OUT;
  }

 private:
  struct Clip {
    Mix_Chunk* chunk;
    bool music;
    std::vector<std::uint8_t> raw;  // the samples of a chunk that does not own them
  };
  // Any number outside the list, including the -1 of a failed load, gives nullptr, which the play
  // calls ignore.
  Mix_Chunk* ChunkOf(int clip) const {
    return clip >= 0 && clip < static_cast<int>(clips_.size()) ? clips_[clip].chunk : nullptr;
  }

  std::vector<Clip> clips_;
  float effectsVolume_ = 1.0f;
  float musicVolume_ = 1.0f;
  int musicChannel_ = 0;
};

// Converts a generated track into the device's format (rate, sample type, channels) through an
// SDL audio stream, a slice per step; the finished bytes become a chunk that plays from them.
class MixerPendingClip final : public AudioOutput::PendingClip {
 public:
  // Keeps a reference to the output, which must outlive this object's steps. If the device format
  // cannot be read or the stream cannot be made, stream_ stays null and the first Step ends with
  // clip -1.
  MixerPendingClip(MixerOutput& output, synth::Pcm pcm, bool music)
      : output_(output), pcm_(std::move(pcm)), music_(music) {
    int freq = 0, channels = 0;
    Uint16 format = 0;
    if (Mix_QuerySpec(&freq, &format, &channels) == 0) return;
    stream_ = SDL_NewAudioStream(AUDIO_F32SYS, 1, synth::Pcm::kRate, format, static_cast<Uint8>(channels), freq);
    if (!stream_) return;
    // Output bytes for one mono input sample. With 16-bit stereo at the same rate as the source
    // that is 2 * 2 = 4; a device at twice the rate needs 8. The reserve only spares
    // reallocations, so an inexact estimate does no harm.
    const double bytesPerSample = (SDL_AUDIO_BITSIZE(format) / 8.0) * channels * freq / synth::Pcm::kRate;
    raw_.reserve(static_cast<std::size_t>(static_cast<double>(pcm_.samples.size()) * bytesPerSample) + 4096);
  }
  ~MixerPendingClip() override {
    if (stream_) SDL_FreeAudioStream(stream_);
  }

  bool Step(std::size_t samples) override {
    if (done_) return true;
    if (!stream_) return Finish();
    // With 100000 samples and 40000 a step, the slices are 40000, 40000 and 20000, and the third
    // call returns true. A step of 0 makes no progress on a track with samples left.
    const std::size_t n = std::min(samples, pcm_.samples.size() - put_);
    if (n > 0 && SDL_AudioStreamPut(stream_, pcm_.samples.data() + put_, static_cast<int>(n * sizeof(float))) != 0)
      return Finish();
    put_ += n;
    // The stream holds back some samples for resampling; flushing after the last slice releases
    // them, otherwise the track's end would be missing.
    if (put_ == pcm_.samples.size()) SDL_AudioStreamFlush(stream_);
    Drain();
    if (put_ < pcm_.samples.size()) return false;
    return Finish();
  }
  int clip() const override { return clip_; }

 private:
  void Drain() {
    const int available = SDL_AudioStreamAvailable(stream_);
    if (available <= 0) return;
    const std::size_t at = raw_.size();
    raw_.resize(at + static_cast<std::size_t>(available));
    const int got = SDL_AudioStreamGet(stream_, raw_.data() + at, available);
    // Trims the buffer to what was really delivered; an error (-1) adds nothing.
    raw_.resize(at + static_cast<std::size_t>(std::max(0, got)));
  }
  bool Finish() {
    done_ = true;
    // put_ advances only after a successful put, so reaching the full size means that all input
    // went in. A failed put or a missing stream leaves clip_ at -1.
    if (stream_ && put_ == pcm_.samples.size()) clip_ = output_.AddRaw(std::move(raw_), music_);
    else Log::Write(std::string("Audio: could not convert a generated track: ") + SDL_GetError());
    pcm_ = {};
    return true;
  }

  MixerOutput& output_;
  synth::Pcm pcm_;
  bool music_;
  SDL_AudioStream* stream_ = nullptr;
  std::vector<std::uint8_t> raw_;
  std::size_t put_ = 0;
  bool done_ = false;
  int clip_ = -1;
};

std::unique_ptr<AudioOutput::PendingClip> MixerOutput::BeginLoad(synth::Pcm pcm, bool music) {
  return std::make_unique<MixerPendingClip>(*this, std::move(pcm), music);
}

// Loads the whole clip at the first step.
class WholeClip final : public AudioOutput::PendingClip {
 public:
  WholeClip(AudioOutput& output, synth::Pcm pcm, bool music) : output_(output), pcm_(std::move(pcm)), music_(music) {}
  bool Step(std::size_t) override {
    if (!done_) clip_ = output_.Load(pcm_, music_);
    done_ = true;
    pcm_ = {};
    return true;
  }
  int clip() const override { return clip_; }

 private:
  AudioOutput& output_;
  synth::Pcm pcm_;
  bool music_;
  bool done_ = false;
  int clip_ = -1;
};

#ifdef __EMSCRIPTEN__
// A page's audio (a Web Audio context) is slow to open and plays nothing before the player's first
// touch anyway: it opens at its first real use, which the players put after the first drawn frame.
// Should it not open then, everything after is silent.
class OpenOnUseOutput final : public AudioOutput {
 public:
  // Reports true until the opening has been tried, so that callers still generate and load sounds;
  // afterwards it tells whether a device opened.
  bool Audible() const override { return !tried_ || real_; }
  int Load(const synth::Pcm& pcm, bool music) override {
    AudioOutput* real = Real();
    return real ? real->Load(pcm, music) : -1;
  }
  std::unique_ptr<PendingClip> BeginLoad(synth::Pcm pcm, bool music) override {
    AudioOutput* real = Real();
    // Without a device the default pending clip ends up in Load above, which returns -1.
    return real ? real->BeginLoad(std::move(pcm), music) : AudioOutput::BeginLoad(std::move(pcm), music);
  }
  void PlayEffect(int clip) override {
    if (AudioOutput* real = Real()) real->PlayEffect(clip);
  }
  void SetEffectsVolume(float volume01) override {
    // Volume changes are only remembered until the device opens, and do not open it themselves;
    // Real() applies them then.
    effectsVolume_ = volume01;
    if (real_) real_->SetEffectsVolume(volume01);
  }
  void PlayMusic(int clip, bool loop, double fadeInSec) override {
    if (AudioOutput* real = Real()) real->PlayMusic(clip, loop, fadeInSec);
  }
  void StopMusic(double fadeOutSec) override {
    if (real_) real_->StopMusic(fadeOutSec);
  }
  void SetMusicVolume(float volume01) override {
    musicVolume_ = volume01;
    if (real_) real_->SetMusicVolume(volume01);
  }
  bool MusicPlaying() const override { return real_ && real_->MusicPlaying(); }

 private:
  AudioOutput* Real() {
    if (tried_) return real_.get();
    // Set before the attempt, so a failed opening is not repeated on later calls.
    tried_ = true;
    std::string reason;
    real_ = OpenMixerOutput(reason);
    if (!real_) {
      Log::Write("Audio: no audio device (" + reason + "); sound and music are silent");
      return nullptr;
    }
    real_->SetEffectsVolume(effectsVolume_);
    real_->SetMusicVolume(musicVolume_);
    return real_.get();
  }

  std::unique_ptr<AudioOutput> real_;
  bool tried_ = false;
  float effectsVolume_ = 1.0f, musicVolume_ = 1.0f;
};
#endif

bool g_forceSilent = false;
bool g_deviceHeld = false;

void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

// ALSA prints its own multi-line complaints to stderr when there is no sound card. The missing
// device is already reported in one log line, so keep libasound quiet (when SDL will use it).
void SilenceAlsaErrors() {
#ifdef __EMSCRIPTEN__
  return;  // the browser's Web Audio: no ALSA
#endif
  static bool done = false;
  if (done) return;
  done = true;
  void* alsa = dlopen("libasound.so.2", RTLD_LAZY);
  if (!alsa) return;
  using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
  using SetHandler = int (*)(Handler);
  if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler")))
    set(IgnoreAlsaError);
  // The library stays loaded: SDL opens the same one and the handler must outlive it.
}

}  // namespace

std::unique_ptr<AudioOutput> OpenMixerOutput(std::string& reason) {
  const char* driver = std::getenv("SDL_AUDIODRIVER");
  if (driver && std::strcmp(driver, "dummy") == 0) {
    reason = "SDL_AUDIODRIVER is dummy";
    return nullptr;
  }
  SilenceAlsaErrors();
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    reason = SDL_GetError();
    return nullptr;
  }
  // The device may choose its own rate and channel count, which is why MixerPendingClip asks for
  // the real format rather than assuming these values.
  if (Mix_OpenAudioDevice(44100, MIX_DEFAULT_FORMAT, 2, 1024, nullptr,
                          SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE) != 0) {
    reason = Mix_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  Mix_AllocateChannels(kMusicChannels + kEffectChannels);
  // Keeps channels 0 and 1 out of the search for a free channel; the group below covers 2 to 17,
  // so cutting the oldest effect cannot hit music.
  Mix_ReserveChannels(kMusicChannels);
  Mix_GroupChannels(kMusicChannels, kMusicChannels + kEffectChannels - 1, kEffectsGroup);
  const char* current = SDL_GetCurrentAudioDriver();
  Log::Write(std::string("Audio: playing through ") + (current ? current : "SDL_mixer"));
  return std::make_unique<MixerOutput>();
}

std::shared_ptr<AudioOutput> AudioOutput::Shared() {
  // A weak pointer lets the output close when its last user drops it; the next call then opens a
  // new one with an empty clip table.
  static std::weak_ptr<AudioOutput> shared;
  if (auto out = shared.lock()) return out;
  std::shared_ptr<AudioOutput> out;
  std::string reason = "audio switched off";
#ifdef __EMSCRIPTEN__
  if (!g_forceSilent) out = std::make_shared<OpenOnUseOutput>();
#else
  if (!g_forceSilent) out = OpenMixerOutput(reason);
#endif
  if (!out) {
    Log::Write("Audio: no audio device (" + reason + "); sound and music are silent");
    out = std::make_shared<SilentOutput>();
  }
  shared = out;
  return out;
}

int AudioOutput::LoadOnce(const std::string& key, bool music, const std::function<synth::Pcm()>& make) {
  if (!Audible()) return -1;
  auto it = loaded_.find(key);
  if (it != loaded_.end()) return it->second;
  // A failed load is filed as -1 too, so the sound is not generated again at every request. While
  // the output is not audible nothing is filed.
  const int clip = Load(make(), music);
  loaded_.emplace(key, clip);
  return clip;
}

std::unique_ptr<AudioOutput::PendingClip> AudioOutput::BeginLoad(synth::Pcm pcm, bool music) {
  return std::make_unique<WholeClip>(*this, std::move(pcm), music);
}

// An empty result means the key was never filed, whereas -1 means that its load failed.
std::optional<int> AudioOutput::Find(const std::string& key) const {
  auto it = loaded_.find(key);
  if (it == loaded_.end()) return std::nullopt;
  return it->second;
}

void AudioOutput::ForceSilent(bool silent) { g_forceSilent = silent; }
bool AudioOutput::SilentForced() { return g_forceSilent; }
void AudioOutput::HoldDevice(bool held) { g_deviceHeld = held; }
bool AudioOutput::DeviceHeld() { return g_deviceHeld; }

}  // namespace kelvra
