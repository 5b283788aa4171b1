#include "engine/audio/MusicBase.h"

#include <chrono>
#include <string>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Time.h"

namespace kelvra {
namespace {
std::string TrackKey(int track) { return "music:" + std::to_string(track); }
}  // namespace

MusicPlayer::MusicPlayer(std::shared_ptr<AudioOutput> output, Clock clock)
    : output_(output ? std::move(output) : std::make_shared<SilentOutput>()) {
  SetClock(std::move(clock));
  // Without an audible output nothing is queued: clips_ stay -1 and Generating() is false, yet
  // Play still records track and time, so IsPlaying() keeps working.
  if (!output_->Audible()) return;
  for (int t = 0; t < kTrackCount; ++t) {
    if (auto clip = output_->Find(TrackKey(t))) clips_[t] = *clip;  // made by an earlier player
    else making_[t].render.emplace(synth::SlicedSound::Music(t));
  }
}

void MusicPlayer::SetClock(Clock clock) {
  clock_ = clock ? std::move(clock) : Clock([] { return Time::Unscaled(); });
}

bool MusicPlayer::Generating() const {
  for (const Making& m : making_)
    if (m.render || m.load) return true;
  return false;
}

void MusicPlayer::Generate(std::size_t samples) {
  // A waited-for track goes first; a half-made other track simply pauses, its progress kept in
  // making_.
  int t = waiting_ && (making_[track_].render || making_[track_].load) ? track_ : -1;
  for (int i = 0; t < 0 && i < kTrackCount; ++i)
    if (making_[i].render || making_[i].load) t = i;
  if (t < 0) return;
  Making& m = making_[t];
  if (m.render) {
    if (!m.render->Step(samples)) return;
    m.load = output_->BeginLoad(m.render->Take(), true);
    m.render.reset();
    return;
  }
  if (!m.load->Step(samples)) return;
  clips_[t] = m.load->clip();
  output_->Remember(TrackKey(t), clips_[t]);
  m.load.reset();
  // Stop() clears waiting_, so a track finished after a stop is stored but not started.
  if (waiting_ && track_ == t) StartTrack();
}

void MusicPlayer::GenerateFor(double seconds) {
  using SteadyClock = std::chrono::steady_clock;
  const auto until = SteadyClock::now() + std::chrono::duration<double>(seconds);
  do Generate(kSliceSamples);
  while (Generating() && SteadyClock::now() < until);
}

bool MusicPlayer::Play(int track, bool loop) {
  if (track < 0 || track >= kTrackCount) {
    Log::Write("MusicBase: there is no music track " + std::to_string(track));
    return false;
  }
  track_ = track;
  loop_ = loop;
  playing_ = true;
  startedSec_ = clock_();
  output_->SetMusicVolume(volume_);
  waiting_ = making_[track].render || making_[track].load;
  if (waiting_) {
    output_->StopMusic(kFadeOutSec);  // the track before does not play on meanwhile
    return true;
  }
  StartTrack();
  return true;
}

void MusicPlayer::StartTrack() {
  waiting_ = false;
  // Counts from the real start, replacing the time of the request, so waiting does not shorten a
  // track played once.
  startedSec_ = clock_();
  output_->PlayMusic(clips_[track_], loop_, kFadeInSec);
}

void MusicPlayer::Stop() {
  playing_ = false;
  waiting_ = false;
  output_->StopMusic(kFadeOutSec);
}

bool MusicPlayer::Restart() { return track_ >= 0 && Play(track_, loop_); }

void MusicPlayer::SetVolume(float volume01) {
  volume_ = volume01 < 0 ? 0.0f : (volume01 > 1 ? 1.0f : volume01);
  output_->SetMusicVolume(volume_);
}

bool MusicPlayer::IsPlaying() const {
  if (!playing_) return false;
  if (loop_ || waiting_) return true;
  // A single pass of track 0 counts as playing for 8 * 4 * 60 / 88, about 21.8 s.
  return clock_() - startedSec_ < synth::MusicLengthSec(track_);
}

// ---------------------------------------------------------------- MusicBase

MusicBase::MusicBase() : MusicBase(AudioOutput::Shared()) {}

MusicBase::MusicBase(std::shared_ptr<AudioOutput> output)
    : Singleton(KeepFirst{}), player_(std::move(output)) {}

MusicBase::~MusicBase() = default;

MusicBase& MusicBase::Make() {
  if (MusicBase* made = TryInstance()) return *made;
  Node& node = Engine::Instance().Root().AddChild("MusicBase");
  node.SetPersistent(true);
  return node.AddComponent<MusicBase>();
}

void MusicBase::OnCreate() {
  if (TryInstance() == this) {
    node().SetPersistent(true);
  } else {
    Log::Write("MusicBase: a music player already exists; removing " + node().Path());
    node().Destroy();
  }
}

void MusicBase::Update() {
  // Two milliseconds a frame from the first drawn frame on, until both tracks are made.
  if (Engine::Instance().renderedFrames() == 0 || AudioOutput::DeviceHeld()) return;
  if (player_.Generating()) player_.GenerateFor(0.002);
  else SetPassWanted(Pass::Update, false);
}

void MusicBase::OnDestroy() {
  if (TryInstance() == this) player_.Stop();
}

}  // namespace kelvra
