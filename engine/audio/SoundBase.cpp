#include "engine/audio/SoundBase.h"

#include <chrono>
#include <set>
#include <string>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"

namespace kelvra {
namespace {

constexpr std::array<std::string_view, kSoundCount> kNames = {
    "click", "swish1", "swish2", "cash", "gameOver1", "gameOver2", "star1", "star2", "star3",
    "destroy", "iceCrack", "cageBreak", "appear", "line", "boostBomb", "shovel", "sameColor",
    "pieceBreak1", "pieceBreak2", "pieceBreak3", "pieceBreak4", "stop", "landing1", "landing2", "landing3",
    "reshuffle", "complete", "timeOut", "alert", "explosion"};

// A little slack so that 0.2 s reached by adding frame times still counts as 0.2 s.
constexpr double kWindowSlackSec = 1e-9;

}  // namespace

std::string_view SoundName(Sound sound) {
  const auto i = static_cast<std::size_t>(sound);
  return i < kSoundCount ? kNames[i] : std::string_view{};
}

std::optional<Sound> FindSound(std::string_view name) {
  if (name.empty()) return std::nullopt;
  for (std::size_t i = 0; i < kSoundCount; ++i)
    if (kNames[i] == name) return static_cast<Sound>(i);
  // "star" matches nothing in the first pass and becomes "star1"; "star2" has already been found
  // as it stands.
  const std::string first = std::string(name) + "1";  // a set's own name: its first member
  for (std::size_t i = 0; i < kSoundCount; ++i)
    if (kNames[i] == first) return static_cast<Sound>(i);
  return std::nullopt;
}

// ---------------------------------------------------------------- SoundPlayer

SoundPlayer::SoundPlayer(std::shared_ptr<AudioOutput> output, Clock clock)
    : output_(output ? std::move(output) : std::make_shared<SilentOutput>()) {
  SetClock(std::move(clock));
  // -1 is a final answer that Make returns as it is, so a silent output causes no synthesis; only
  // kUnmade asks for work.
  clips_.fill(-1);
  if (!output_->Audible()) return;
  for (std::size_t i = 0; i < kSoundCount; ++i) {
    const auto made = output_->Find("sound:" + std::string(kNames[i]));  // by an earlier player
    clips_[i] = made ? *made : kUnmade;
  }
}

int SoundPlayer::Make(std::size_t i) {
  if (clips_[i] != kUnmade) return clips_[i];
  const std::string name(kNames[i]);
  const bool underWay = making_ && makingIndex_ == i;
  clips_[i] = output_->LoadOnce("sound:" + name, false, [&] {
    if (!underWay) return synth::MakeEffect(name);
    making_->Step(static_cast<std::size_t>(-1));  // the rest of it, now
    return making_->Take();
  });
  // Only now may making_ go: the callback above steps it and takes its samples. Clearing it also
  // lets Prepare move on to another effect.
  if (underWay) making_.reset();
  return clips_[i];
}

bool SoundPlayer::Prepare(std::size_t samples) {
  if (!making_) {
    std::size_t next = 0;
    while (next < kSoundCount && clips_[next] != kUnmade) ++next;
    if (next == kSoundCount) return false;
    making_.emplace(synth::SlicedSound::Effect(std::string(kNames[next])));
    makingIndex_ = next;
  }
  // Once Step reports completion, the Step inside Make finds nothing left to do and Make only
  // hands the samples over.
  if (making_->Step(samples)) Make(makingIndex_);
  for (int clip : clips_)
    if (clip == kUnmade) return true;
  return false;
}

void SoundPlayer::SetClock(Clock clock) {
  clock_ = clock ? std::move(clock) : Clock([] { return Time::Unscaled(); });
}

void SoundPlayer::Start(Sound sound) {
  const auto i = static_cast<std::size_t>(sound);
  if (i >= kSoundCount) return;
  // Switched off: keep the channels free; held: nobody could hear it yet.
  if (volume_ > 0 && !AudioOutput::DeviceHeld()) output_->PlayEffect(Make(i));
  played_.Invoke(sound);
}

void SoundPlayer::PlaySound(Sound sound) { Start(sound); }

bool SoundPlayer::PlaySound(std::string_view name) {
  if (auto sound = FindSound(name)) {
    Start(*sound);
    return true;
  }
  if (unknownNamesReported_.insert(std::string(name)).second) Log::Write("SoundBase: no sound named \"" + std::string(name) + "\"");
  return false;
}

void SoundPlayer::PlaySoundsRandom(std::span<const Sound> sounds) {
  if (sounds.empty()) return;
  Start(sounds[static_cast<std::size_t>(Random::Range(0, static_cast<int>(sounds.size())))]);
}

bool SoundPlayer::PlayLimitSound(Sound sound) {
  const auto i = static_cast<std::size_t>(sound);
  if (i >= kSoundCount) return false;
  const double now = clock_();
  auto& last = lastLimitedSec_[i];
  // A clock that went backwards (a new engine in the same process) reopens the window.
  if (last && now >= *last && now - *last < kLimitWindowSec - kWindowSlackSec) return false;
  // A refused call leaves the time alone, so the window runs from the last sound that played: of
  // calls at 0, 0.15 and 0.21 s the first and third play.
  last = now;
  Start(sound);
  return true;
}

void SoundPlayer::SetVolume(float volume01) {
  volume_ = volume01 < 0 ? 0.0f : (volume01 > 1 ? 1.0f : volume01);
  output_->SetEffectsVolume(volume_);
}

// ---------------------------------------------------------------- SoundBase

SoundBase::SoundBase() : SoundBase(AudioOutput::Shared()) {}

SoundBase::SoundBase(std::shared_ptr<AudioOutput> output)
    : Singleton(KeepFirst{}), player_(std::move(output)) {}

SoundBase::~SoundBase() = default;

SoundBase& SoundBase::Make() {
  if (SoundBase* made = TryInstance()) return *made;
  Node& node = Engine::Instance().Root().AddChild("SoundBase");
  node.SetPersistent(true);
  return node.AddComponent<SoundBase>();
}

void SoundBase::Update() {
  // A millisecond a frame from the first drawn frame on, until every effect is made, so that
  // hardly any is made while it is wanted.
  if (Engine::Instance().renderedFrames() == 0 || AudioOutput::DeviceHeld()) return;
  using SteadyClock = std::chrono::steady_clock;
  const auto until = SteadyClock::now() + std::chrono::milliseconds(1);
  bool more;
  do more = player_.Prepare(SoundPlayer::kSliceSamples);
  while (more && SteadyClock::now() < until);
  if (!more) SetPassWanted(Pass::Update, false);
}

void SoundBase::OnCreate() {
  if (TryInstance() == this) {
    node().SetPersistent(true);
  } else {
    // One sound player per run: a second one (a scene that brings its own) removes itself.
    Log::Write("SoundBase: a sound player already exists; removing " + node().Path());
    node().Destroy();
  }
}

}  // namespace kelvra
