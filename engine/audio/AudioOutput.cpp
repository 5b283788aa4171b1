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

int ToMixVolume(float v) { return static_cast<int>(std::clamp(v, 0.0f, 1.0f) * MIX_MAX_VOLUME + 0.5f); }

class MixerOutput final : public AudioOutput {
 public:
  MixerOutput() = default;
  ~MixerOutput() override {
    Mix_HaltChannel(-1);
    for (Clip& c : clips_)
      if (c.chunk) Mix_FreeChunk(c.chunk);
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

  bool Audible() const override { return true; }

  int Load(const synth::Pcm& pcm, bool music) override {
    if (pcm.samples.empty()) return -1;
    const std::vector<std::uint8_t> wav = synth::EncodeWav(pcm);
    SDL_RWops* rw = SDL_RWFromConstMem(wav.data(), static_cast<int>(wav.size()));
    Mix_Chunk* chunk = rw ? Mix_LoadWAV_RW(rw, 1) : nullptr;
    if (!chunk) {
      Log::Write(std::string("Audio: could not load a generated sound: ") + Mix_GetError());
      return -1;
    }
    Mix_VolumeChunk(chunk, music ? MIX_MAX_VOLUME : ToMixVolume(effectsVolume_));
    clips_.push_back({chunk, music});
    return static_cast<int>(clips_.size()) - 1;
  }

  void PlayEffect(int clip) override {
    Mix_Chunk* chunk = ChunkOf(clip);
    if (!chunk) return;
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
    StopMusic(0.25);
    musicChannel_ = 1 - musicChannel_;
    Mix_HaltChannel(musicChannel_);
    Mix_Volume(musicChannel_, ToMixVolume(musicVolume_));
    Mix_FadeInChannel(musicChannel_, chunk, loop ? -1 : 0, static_cast<int>(std::max(0.0, fadeInSec) * 1000));
  }

  void StopMusic(double fadeOutSec) override {
    const int ms = static_cast<int>(std::max(0.0, fadeOutSec) * 1000);
    for (int ch = 0; ch < kMusicChannels; ++ch) {
      if (!Mix_Playing(ch)) continue;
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
    return Mix_Playing(musicChannel_) && Mix_FadingChannel(musicChannel_) != MIX_FADING_OUT;
  }

 private:
  struct Clip {
    Mix_Chunk* chunk;
    bool music;
  };
  Mix_Chunk* ChunkOf(int clip) const {
    return clip >= 0 && clip < static_cast<int>(clips_.size()) ? clips_[clip].chunk : nullptr;
  }

  std::vector<Clip> clips_;
  float effectsVolume_ = 1.0f;
  float musicVolume_ = 1.0f;
  int musicChannel_ = 0;
};

bool g_forceSilent = false;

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
  if (Mix_OpenAudioDevice(44100, MIX_DEFAULT_FORMAT, 2, 1024, nullptr,
                          SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE) != 0) {
    reason = Mix_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  Mix_AllocateChannels(kMusicChannels + kEffectChannels);
  Mix_ReserveChannels(kMusicChannels);
  Mix_GroupChannels(kMusicChannels, kMusicChannels + kEffectChannels - 1, kEffectsGroup);
  const char* current = SDL_GetCurrentAudioDriver();
  Log::Write(std::string("Audio: playing through ") + (current ? current : "SDL_mixer"));
  return std::make_unique<MixerOutput>();
}

std::shared_ptr<AudioOutput> AudioOutput::Shared() {
  static std::weak_ptr<AudioOutput> shared;
  if (auto out = shared.lock()) return out;
  std::shared_ptr<AudioOutput> out;
  std::string reason = "audio switched off";
  if (!g_forceSilent) out = OpenMixerOutput(reason);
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
  const int clip = Load(make(), music);
  loaded_.emplace(key, clip);
  return clip;
}

void AudioOutput::ForceSilent(bool silent) { g_forceSilent = silent; }
bool AudioOutput::SilentForced() { return g_forceSilent; }

}  // namespace kelvra
