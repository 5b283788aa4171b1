#pragma once
#include <functional>
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "engine/audio/Synth.h"

namespace kelvra {

// Where sound goes: the SDL2_mixer device, or nowhere. Clips are loaded once and played by the
// number Load returned. Effects play on a pool of channels (the oldest is cut when all are busy);
// music plays on two channels of its own that take turns, so a change of track fades across.
class AudioOutput {
 public:
  virtual ~AudioOutput() = default;

  // False for the silent output: callers may skip generating sounds nobody hears.
  virtual bool Audible() const = 0;
  // Returns the clip number, or -1 when silent or the clip could not be loaded.
  virtual int Load(const synth::Pcm& pcm, bool music) = 0;
  virtual void PlayEffect(int clip) = 0;
  virtual void SetEffectsVolume(float volume01) = 0;
  virtual void PlayMusic(int clip, bool loop, double fadeInSec) = 0;
  virtual void StopMusic(double fadeOutSec) = 0;
  virtual void SetMusicVolume(float volume01) = 0;
  virtual bool MusicPlaying() const = 0;

  // A long clip (a music track) on its way to the device a slice at a time, so that no frame
  // converts a whole track.
  class PendingClip {
   public:
    virtual ~PendingClip() = default;
    // Converts about `samples` more samples; true once the clip is loaded.
    virtual bool Step(std::size_t samples) = 0;
    virtual int clip() const = 0;  // the clip number once loaded; -1 before or when it failed
  };
  // By default the whole clip is loaded at the first step.
  virtual std::unique_ptr<PendingClip> BeginLoad(synth::Pcm pcm, bool music);

  // Loads the clip made by make() the first time a key is asked for, and returns the same clip
  // number afterwards: players made again (a second scene's, a test's) share the generated sounds.
  // Nothing is generated while silent.
  int LoadOnce(const std::string& key, bool music, const std::function<synth::Pcm()>& make);
  std::optional<int> Find(const std::string& key) const;  // the clip filed under the key
  // Files a clip loaded another way (BeginLoad) under its key, for the players made later.
  void Remember(const std::string& key, int clip) { loaded_.emplace(key, clip); }

  // The one output of the process, shared by the sound and the music player; opened on first use
  // and closed when the last user lets go. Falls back to silence (with one log line) when audio is
  // switched off, SDL_AUDIODRIVER is "dummy", or the device does not open.
  static std::shared_ptr<AudioOutput> Shared();
  // Headless runs and tests: do not even try the device. Applies to the next Shared() that opens.
  static void ForceSilent(bool silent);
  static bool SilentForced();
  // A page may not start its sound before the player's first touch or key, and opening the
  // device and making the sounds is much of a page's start: while held, the players make and
  // play nothing (music asked for starts once its track is made after the hold ends).
  static void HoldDevice(bool held);
  static bool DeviceHeld();

 private:
  std::map<std::string, int> loaded_;
};

// Does nothing; every call is valid.
class SilentOutput final : public AudioOutput {
 public:
  bool Audible() const override { return false; }
  int Load(const synth::Pcm&, bool) override { return -1; }
  void PlayEffect(int) override {}
  void SetEffectsVolume(float) override {}
  void PlayMusic(int, bool, double) override {}
  void StopMusic(double) override {}
  void SetMusicVolume(float) override {}
  bool MusicPlaying() const override { return false; }
};

// Opens the SDL2_mixer device; returns nullptr and sets reason when there is none.
std::unique_ptr<AudioOutput> OpenMixerOutput(std::string& reason);

}  // namespace kelvra
