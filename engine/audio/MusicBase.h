#pragma once
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

#include "engine/audio/AudioOutput.h"
#include "engine/core/Behaviour.h"
#include "engine/core/Singleton.h"

namespace kelvra {

// The logic of the music player: which track plays, looped or once, and the volume. Tracks are
// generated loops: 0 for the map and menus, 1 during a level. With a device, both are generated a
// slice at a time (Generate, called every frame by MusicBase) from the moment the player exists,
// track 0 first, and handed to the device a slice at a time too, so no frame stalls for them. A
// track played before it is ready starts (fading in) the moment it is. The clock (seconds of real
// time, by default the engine's unscaled time) tells when a track played once has ended.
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

  // Does about `samples` samples of generation work, on the track waiting to play first.
  void Generate(std::size_t samples);
  // Generates until `seconds` of real time have passed or nothing is left to make.
  void GenerateFor(double seconds);
  bool Generating() const;
  // Samples of work between two looks at the clock (well under a millisecond).
  static constexpr std::size_t kSliceSamples = 8192;

 private:
  void StartTrack();
  struct Making {
    std::optional<synth::SlicedSound> render;
    std::unique_ptr<AudioOutput::PendingClip> load;
  };

  std::shared_ptr<AudioOutput> output_;
  Clock clock_;
  int clips_[kTrackCount] = {-1, -1};
  Making making_[kTrackCount];
  bool waiting_ = false;  // track_ was asked to play and is not ready yet
  int track_ = -1;
  bool loop_ = true;
  bool playing_ = false;
  double startedSec_ = 0;
  float volume_ = 1.0f;
};

// The music player of the run: a behaviour on a persistent node, reached through Instance().
class MusicBase : public Behaviour, public Singleton<MusicBase> {
 public:
  MusicBase();
  explicit MusicBase(std::shared_ptr<AudioOutput> output);
  ~MusicBase() override;

  // The live music player (Instance()); made here on a persistent node "MusicBase" under the
  // engine's root when there is none yet. A second one made beside it removes itself.
  static MusicBase& Make();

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
  void Update() override;
  void OnDestroy() override;

 private:
  MusicPlayer player_;
};

}  // namespace kelvra
