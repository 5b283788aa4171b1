#include "engine/audio/MusicBase.h"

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
  if (!output_->Audible()) return;
#ifdef __EMSCRIPTEN__
  return;  // no threads in the browser build (std::async would never start): made when first played
#endif
  for (int t = 0; t < kTrackCount; ++t)
    if (!output_->Loaded(TrackKey(t))) generating_[t] = std::async(std::launch::async, synth::MakeMusic, t);
}

void MusicPlayer::SetClock(Clock clock) {
  clock_ = clock ? std::move(clock) : Clock([] { return Time::Unscaled(); });
}

bool MusicPlayer::Play(int track, bool loop) {
  if (track < 0 || track >= kTrackCount) {
    Log::Write("MusicBase: there is no music track " + std::to_string(track));
    return false;
  }
  if (clips_[track] < 0) {
    // Takes the worker's result (waiting for it if need be), or generates the track here.
    std::future<synth::Pcm>& pending = generating_[track];
    clips_[track] = output_->LoadOnce(TrackKey(track), true, [&pending, track] {
      return pending.valid() ? pending.get() : synth::MakeMusic(track);
    });
  }
  track_ = track;
  loop_ = loop;
  playing_ = true;
  startedSec_ = clock_();
  output_->SetMusicVolume(volume_);
  output_->PlayMusic(clips_[track], loop, kFadeInSec);
  return true;
}

void MusicPlayer::Stop() {
  playing_ = false;
  output_->StopMusic(kFadeOutSec);
}

bool MusicPlayer::Restart() { return track_ >= 0 && Play(track_, loop_); }

void MusicPlayer::SetVolume(float volume01) {
  volume_ = volume01 < 0 ? 0.0f : (volume01 > 1 ? 1.0f : volume01);
  output_->SetMusicVolume(volume_);
}

bool MusicPlayer::IsPlaying() const {
  if (!playing_) return false;
  if (loop_) return true;
  return clock_() - startedSec_ < synth::MusicLengthSec(track_);
}

// ---------------------------------------------------------------- MusicBase

MusicBase::MusicBase() : MusicBase(AudioOutput::Shared()) {}

MusicBase::MusicBase(std::shared_ptr<AudioOutput> output) : player_(std::move(output)) {
  if (!instance_) instance_ = this;
}

MusicBase::~MusicBase() {
  if (instance_ == this) instance_ = nullptr;
}

MusicBase& MusicBase::Instance() {
  if (instance_) return *instance_;
  Node& node = Engine::Instance().Root().AddChild("MusicBase");
  node.SetPersistent(true);
  return node.AddComponent<MusicBase>();
}

void MusicBase::OnCreate() {
  if (instance_ == this) {
    node().SetPersistent(true);
  } else {
    Log::Write("MusicBase: a music player already exists; removing " + node().Path());
    node().Destroy();
  }
}

void MusicBase::OnDestroy() {
  if (instance_ == this) player_.Stop();
}

}  // namespace kelvra
