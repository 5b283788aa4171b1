#pragma once
#include <functional>
#include <future>
#include <memory>

#include "engine/audio/AudioOutput.h"
#include "engine/core/Behaviour.h"

namespace kelvra {

// The logic of the music player: which track plays, looped or once, and the volume. Tracks are
// generated loops: 0 for the map and menus, 1 during a level. With a device, both are generated on
// a worker thread as soon as the player exists, so the first Play rarely waits. The clock (seconds
// of real time, by default the engine's unscaled time) tells when a track played once has ended.
class MusicPlayer {
 public:
  using Clock = std::function<double()>;
  static constexpr int kTrackCount = 2;
  static constexpr double kFadeInSec = 0.4;
  static constexpr double kFadeOutSec = 0.3;

  explicit MusicPlayer(std::shared_ptr<AudioOutput> output = AudioOutput::Shared(), Clock clock = {});

  // Plays a track from the start (also when it is already playing); false for an unknown track,
  // which leaves the current one playing.
  bool Play(int track, bool loop = true);
  void Stop();
  // The last track again from the start, as it was last played; false when none was played.
  bool Restart();

  void SetVolume(float volume01);
  float volume() const { return volume_; }

  int track() const { return track_; }  // last track started, -1 before the first
  bool loop() const { return loop_; }
  bool IsPlaying() const;

  void SetClock(Clock clock);
  bool Audible() const { return output_->Audible(); }

 private:
  std::shared_ptr<AudioOutput> output_;
  Clock clock_;
  int clips_[kTrackCount] = {-1, -1};
  std::future<synth::Pcm> generating_[kTrackCount];
  int track_ = -1;
  bool loop_ = true;
  bool playing_ = false;
  double startedSec_ = 0;
  float volume_ = 1.0f;
};

// The music player of the run: a behaviour on a persistent node, reached through Instance().
class MusicBase : public Behaviour {
 public:
  MusicBase();
  explicit MusicBase(std::shared_ptr<AudioOutput> output);
  ~MusicBase() override;

  // The live music player; made on a persistent node "MusicBase" under the engine's root when
  // there is none yet.
  static MusicBase& Instance();
  static bool Exists() { return instance_ != nullptr; }

  bool Play(int track, bool loop = true) { return player_.Play(track, loop); }
  void Stop() { player_.Stop(); }
  bool Restart() { return player_.Restart(); }
  void SetVolume(float volume01) { player_.SetVolume(volume01); }
  float volume() const { return player_.volume(); }
  int track() const { return player_.track(); }
  bool IsPlaying() const { return player_.IsPlaying(); }

  MusicPlayer& player() { return player_; }

 protected:
  void OnCreate() override;
  void OnDestroy() override;

 private:
  MusicPlayer player_;
  static inline MusicBase* instance_ = nullptr;
};

}  // namespace kelvra
