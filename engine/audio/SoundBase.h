#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "engine/audio/AudioOutput.h"
#include "engine/core/Behaviour.h"
#include "engine/core/Event.h"
#include "engine/core/Singleton.h"

namespace kelvra {

// Every sound effect of the game, generated a slice a frame from the start (or when first played). Sets (swish, gameOver, star, pieceBreak,
// landing) are numbered from 1 in their names: "swish1" opens a window, "swish2" closes it.
enum class Sound : std::uint8_t {
  Click, Swish1, Swish2, Cash, GameOver1, GameOver2, Star1, Star2, Star3,
  Destroy, IceCrack, CageBreak, Appear, Line, BoostBomb, Shovel, SameColor,
  PieceBreak1, PieceBreak2, PieceBreak3, PieceBreak4, Stop, Landing1, Landing2, Landing3,
  Reshuffle, Complete, TimeOut, Alert, Explosion,
  Count
};
constexpr std::size_t kSoundCount = static_cast<std::size_t>(Sound::Count);

std::string_view SoundName(Sound sound);
// The sound of that name; a set's own name ("swish", "star") gives its first member.
std::optional<Sound> FindSound(std::string_view name);

// The logic of the sound player, without the scene: which clip plays, the limit window, the
// random choice, the volume. The clock gives seconds of real time (the time scale does not slow
// the limit window); by default it is the engine's unscaled time.
class SoundPlayer {
 public:
  using Clock = std::function<double()>;
  static constexpr double kLimitWindowSec = 0.2;

  explicit SoundPlayer(std::shared_ptr<AudioOutput> output = AudioOutput::Shared(), Clock clock = {});

  // Plays the sound once at full volume over whatever is playing.
  void PlaySound(Sound sound);
  // By name; false (and one log line per unknown name) when there is no such sound.
  bool PlaySound(std::string_view name);
  // One sound of the set, chosen with the game's random source; nothing for an empty set.
  void PlaySoundsRandom(std::span<const Sound> sounds);
  void PlaySoundsRandom(std::initializer_list<Sound> sounds) { PlaySoundsRandom(std::span(sounds.begin(), sounds.size())); }
  // Plays only when this sound was not started through PlayLimitSound within the last 0.2 s of
  // real time; true when it played. Plain PlaySound calls do not count.
  bool PlayLimitSound(Sound sound);

  // Master volume of the effects, 0..1 (0 is off).
  void SetVolume(float volume01);
  float volume() const { return volume_; }

  void SetClock(Clock clock);
  bool Audible() const { return output_->Audible(); }
  // Raised for every sound started, audible or not.
  Event<Sound>& played() { return played_; }

  // Does about `samples` samples of work on the next effect not made yet (SoundBase calls this
  // every frame); true while effects are left to make. An effect played before its turn is made
  // at once (the rest of it, when it is under way).
  bool Prepare(std::size_t samples);
  static constexpr std::size_t kSliceSamples = 4096;

 private:
  static constexpr int kUnmade = -2;
  void Start(Sound sound);
  int Make(std::size_t index);  // the effect's clip, generated now when it is not yet

  std::shared_ptr<AudioOutput> output_;
  Clock clock_;
  std::array<int, kSoundCount> clips_{};
  std::optional<synth::SlicedSound> making_;  // the effect under way
  std::size_t makingIndex_ = 0;
  std::array<std::optional<double>, kSoundCount> lastLimitedSec_{};
  float volume_ = 1.0f;
  std::set<std::string, std::less<>> unknownNamesReported_;  // said once each in the log
  Event<Sound> played_;
};

// The sound player of the run: a behaviour on a persistent node, reached through Instance().
class SoundBase : public Behaviour, public Singleton<SoundBase> {
 public:
  // The effects by the names the game uses.
  static constexpr Sound click = Sound::Click;
  static constexpr std::array<Sound, 2> swish{Sound::Swish1, Sound::Swish2};
  static constexpr Sound cash = Sound::Cash;
  static constexpr std::array<Sound, 2> gameOver{Sound::GameOver1, Sound::GameOver2};
  static constexpr std::array<Sound, 3> star{Sound::Star1, Sound::Star2, Sound::Star3};
  static constexpr Sound destroy = Sound::Destroy;
  static constexpr Sound iceCrack = Sound::IceCrack;  // a block breaks
  static constexpr Sound cageBreak = Sound::CageBreak;
  static constexpr Sound appear = Sound::Appear;      // a piece takes a new kind
  static constexpr Sound line = Sound::Line;          // a striped piece fires
  static constexpr Sound boostBomb = Sound::BoostBomb;  // a bomb or same-colour boost is placed
  static constexpr Sound explosion = Sound::Explosion;  // a boost's effect goes off
  static constexpr Sound shovel = Sound::Shovel;
  static constexpr Sound sameColor = Sound::SameColor;
  static constexpr std::array<Sound, 4> pieceBreak{Sound::PieceBreak1, Sound::PieceBreak2,
                                                   Sound::PieceBreak3, Sound::PieceBreak4};
  static constexpr Sound stop = Sound::Stop;          // a falling piece lands
  static constexpr std::array<Sound, 3> landing{Sound::Landing1, Sound::Landing2, Sound::Landing3};
  static constexpr Sound reshuffle = Sound::Reshuffle;
  static constexpr Sound complete = Sound::Complete;  // the level's finale
  static constexpr Sound timeOut = Sound::TimeOut;    // the time is running out
  static constexpr Sound alert = Sound::Alert;        // few moves left

  SoundBase();
  explicit SoundBase(std::shared_ptr<AudioOutput> output);
  ~SoundBase() override;

  // The live sound player (Instance()). When there is none yet it is made here on a persistent
  // node "SoundBase" under the engine's root (silent without a device). The program makes it at
  // start, a game scene when it begins; a second one made beside it removes itself.
  static SoundBase& Make();

  void PlaySound(Sound sound) { player_.PlaySound(sound); }
  bool PlaySound(std::string_view name) { return player_.PlaySound(name); }
  void PlaySoundsRandom(std::span<const Sound> sounds) { player_.PlaySoundsRandom(sounds); }
  void PlaySoundsRandom(std::initializer_list<Sound> sounds) { player_.PlaySoundsRandom(sounds); }
  bool PlayLimitSound(Sound sound) { return player_.PlayLimitSound(sound); }
  void SetVolume(float volume01) { player_.SetVolume(volume01); }
  float volume() const { return player_.volume(); }

  SoundPlayer& player() { return player_; }

 protected:
  void OnCreate() override;
  void Update() override;

 private:
  SoundPlayer player_;
};

}  // namespace kelvra
