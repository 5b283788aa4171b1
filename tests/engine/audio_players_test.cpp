#include <gtest/gtest.h>

#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "engine/audio/MusicBase.h"
#include "engine/audio/SoundBase.h"
#include "engine/core/Scenes.h"
#include "engine/core/Time.h"
#include "support/TestEngine.h"

namespace kelvra {
namespace {

// Stands in for the speakers: loads every clip and records what would be heard.
class RecordingOutput final : public AudioOutput {
 public:
  bool Audible() const override { return true; }
  int Load(const synth::Pcm& pcm, bool isMusic) override {
    lengthsSec.push_back(pcm.DurationSec());
    musicClip.push_back(isMusic);
    return static_cast<int>(lengthsSec.size()) - 1;
  }
  void PlayEffect(int clip) override { effects.push_back(clip); }
  void SetEffectsVolume(float v) override { effectsVolume = v; }
  void PlayMusic(int clip, bool loop, double) override {
    music.push_back(clip);
    musicLoop = loop;
    musicOn = true;
  }
  void StopMusic(double) override { musicOn = false; }
  void SetMusicVolume(float v) override { musicVolume = v; }
  bool MusicPlaying() const override { return musicOn; }

  std::vector<double> lengthsSec;
  std::vector<bool> musicClip;
  std::vector<int> effects, music;
  float effectsVolume = -1, musicVolume = -1;
  bool musicLoop = false, musicOn = false;
};

class AudioTest : public ::testing::Test {
 protected:
  void SetUp() override { setenv("SDL_AUDIODRIVER", "dummy", 1); }
  void TearDown() override { Time::SetScale(1); }

  test::TestEngine engine;
  double nowSec = 0;
  SoundPlayer::Clock clock = [this] { return nowSec; };
};

TEST_F(AudioTest, WithoutDeviceEverythingIsASilentNoOpAndSaysSoOnce) {
  SoundBase& sound = SoundBase::Make();
  MusicBase& music = MusicBase::Make();
  EXPECT_EQ(&sound, &SoundBase::Instance());
  EXPECT_FALSE(sound.player().Audible());
  EXPECT_TRUE(sound.node().persistent());
  EXPECT_TRUE(music.node().persistent());

  sound.PlaySound(SoundBase::click);
  sound.PlaySoundsRandom(SoundBase::pieceBreak);
  EXPECT_TRUE(sound.PlayLimitSound(SoundBase::destroy));
  sound.SetVolume(0);
  EXPECT_TRUE(music.Play(1));
  music.SetVolume(0.5f);
  music.Stop();
  engine.Frames(3);

  int deviceLines = 0;
  for (const std::string& line : engine.log.Lines())
    if (line.find("no audio device") != std::string::npos) ++deviceLines;
  EXPECT_EQ(deviceLines, 1);
}

TEST_F(AudioTest, LimitSoundPlaysOnlyOutsideTheWindowOfItsOwnLastLimitedStart) {
  SoundPlayer player(std::make_shared<SilentOutput>(), clock);
  std::vector<Sound> heard;
  player.played().ConnectForever([&](Sound s) { heard.push_back(s); });

  struct Step {
    double atSec;
    const char* how;  // "limit" or "plain"
    Sound sound;
    bool plays;
  };
  const Step steps[] = {
      {0.00, "limit", Sound::Destroy, true},
      {0.10, "limit", Sound::Destroy, false},   // inside the window
      {0.10, "limit", Sound::Stop, true},       // another sound has its own window
      {0.19, "limit", Sound::Destroy, false},   // skipped attempts do not move the window
      {0.20, "limit", Sound::Destroy, true},    // 0.2 s after the last start
      {0.25, "plain", Sound::Destroy, true},    // PlaySound ignores the window ...
      {0.41, "limit", Sound::Destroy, true},    // ... and does not arm it
      {0.45, "limit", Sound::Destroy, false},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(std::string(s.how) + " at " + std::to_string(s.atSec));
    nowSec = s.atSec;
    heard.clear();
    if (std::string(s.how) == "limit") {
      EXPECT_EQ(player.PlayLimitSound(s.sound), s.plays);
    } else {
      player.PlaySound(s.sound);
    }
    EXPECT_EQ(heard.size(), s.plays ? 1u : 0u);
  }
}

TEST_F(AudioTest, LimitWindowRunsOnRealTimeEvenWhenTheGameIsPaused) {
  SoundPlayer player(std::make_shared<SilentOutput>());  // default clock: unscaled engine time
  Time::SetScale(0);
  EXPECT_TRUE(player.PlayLimitSound(Sound::Line));
  engine.RunFor(0.1, 0.02);
  EXPECT_FALSE(player.PlayLimitSound(Sound::Line));
  engine.RunFor(0.1, 0.02);  // exactly 0.2 s of real frames since the start
  EXPECT_TRUE(player.PlayLimitSound(Sound::Line));
}

TEST_F(AudioTest, RandomChoiceFollowsTheSeededRandomSource) {
  SoundPlayer player(std::make_shared<SilentOutput>(), clock);
  std::vector<Sound> heard;
  player.played().ConnectForever([&](Sound s) { heard.push_back(s); });
  auto run = [&](std::uint64_t seed) {
    heard.clear();
    Random::Seed(seed);
    for (int i = 0; i < 40; ++i) player.PlaySoundsRandom(SoundBase::pieceBreak);
    return heard;
  };
  const std::vector<Sound> first = run(42);
  EXPECT_EQ(run(42), first);
  std::map<Sound, int> counts;
  for (Sound s : first) ++counts[s];
  EXPECT_EQ(counts.size(), SoundBase::pieceBreak.size());  // all four come up, nothing else
  for (auto [s, n] : counts)
    EXPECT_NE(std::find(SoundBase::pieceBreak.begin(), SoundBase::pieceBreak.end(), s), SoundBase::pieceBreak.end());

  heard.clear();
  player.PlaySoundsRandom({});
  EXPECT_TRUE(heard.empty());
  player.PlaySoundsRandom({Sound::Cash});
  EXPECT_EQ(heard, std::vector<Sound>{Sound::Cash});
}

TEST_F(AudioTest, SoundsAreFoundByNameAndSetsByTheirOwnName) {
  const struct {
    const char* name;
    std::optional<Sound> sound;
  } cases[] = {
      {"click", Sound::Click},     {"swish", Sound::Swish1}, {"swish2", Sound::Swish2},
      {"star3", Sound::Star3},     {"gameOver", Sound::GameOver1}, {"iceCrack", Sound::IceCrack},
      {"Click", std::nullopt},     {"", std::nullopt},       {"swish3", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FindSound(c.name), c.sound);
  }
  for (std::size_t i = 0; i < kSoundCount; ++i)  // every name leads back to its sound
    EXPECT_EQ(FindSound(SoundName(static_cast<Sound>(i))), static_cast<Sound>(i));

  SoundPlayer player(std::make_shared<SilentOutput>(), clock);
  EXPECT_TRUE(player.PlaySound("cash"));
  EXPECT_FALSE(player.PlaySound("kaboom"));
  EXPECT_FALSE(player.PlaySound("kaboom"));
  int lines = 0;
  for (const std::string& line : engine.log.Lines()) lines += line.find("kaboom") != std::string::npos;
  EXPECT_EQ(lines, 1);
}

TEST_F(AudioTest, EveryEffectIsGeneratedOnceAndPlaysItsOwnClip) {
  auto out = std::make_shared<RecordingOutput>();
  SoundPlayer player(out, clock);
  EXPECT_TRUE(out->lengthsSec.empty());  // nothing is made before the first frame
  int slices = 0;
  while (player.Prepare(SoundPlayer::kSliceSamples)) ++slices;  // frame by frame
  EXPECT_GT(slices, static_cast<int>(kSoundCount));  // the longer effects took several
  SoundPlayer again(out, clock);  // a second player reuses the generated clips
  EXPECT_FALSE(again.Prepare(SoundPlayer::kSliceSamples));
  ASSERT_EQ(out->lengthsSec.size(), kSoundCount);
  for (std::size_t i = 0; i < kSoundCount; ++i) {
    SCOPED_TRACE(std::string(SoundName(static_cast<Sound>(i))));
    EXPECT_GT(out->lengthsSec[i], 0.02);
    EXPECT_LT(out->lengthsSec[i], 2.0);
  }
  player.PlaySound(SoundBase::click);
  again.PlaySound(SoundBase::star[2]);
  player.SetVolume(0);  // switched off: nothing reaches the mixer
  player.PlaySound(SoundBase::cash);
  EXPECT_EQ(out->effects, (std::vector<int>{static_cast<int>(Sound::Click), static_cast<int>(Sound::Star3)}));

  // Played before its turn, an effect is made at once, and only once; played while it is under
  // way, it is finished at once.
  auto early = std::make_shared<RecordingOutput>();
  SoundPlayer eager(early, clock);
  eager.PlaySound(SoundBase::cash);
  eager.PlaySound(SoundBase::cash);
  EXPECT_EQ(early->lengthsSec.size(), 1u);
  EXPECT_EQ(early->effects, (std::vector<int>{0, 0}));
  EXPECT_TRUE(eager.Prepare(100));  // the click (the first effect) is under way
  EXPECT_EQ(early->lengthsSec.size(), 1u);
  eager.PlaySound(SoundBase::click);
  ASSERT_EQ(early->lengthsSec.size(), 2u);
  EXPECT_NEAR(early->lengthsSec[1], synth::MakeEffect("click").DurationSec(), 1e-9);
  while (eager.Prepare(1 << 20)) {}
  EXPECT_EQ(early->lengthsSec.size(), kSoundCount);  // none made twice
}

TEST_F(AudioTest, VolumesAreClampedAndPassedOn) {
  auto out = std::make_shared<RecordingOutput>();
  SoundPlayer sound(out, clock);
  MusicPlayer music(out, clock);
  const std::pair<float, float> cases[] = {{-1.0f, 0.0f}, {0.0f, 0.0f}, {0.25f, 0.25f}, {1.0f, 1.0f}, {3.0f, 1.0f}};
  for (auto [given, kept] : cases) {
    SCOPED_TRACE(given);
    sound.SetVolume(given);
    music.SetVolume(given);
    EXPECT_FLOAT_EQ(sound.volume(), kept);
    EXPECT_FLOAT_EQ(out->effectsVolume, kept);
    EXPECT_FLOAT_EQ(music.volume(), kept);
    EXPECT_FLOAT_EQ(out->musicVolume, kept);
  }
}

TEST_F(AudioTest, MusicTracksPlayFromTheStartStopAndRestart) {
  auto out = std::make_shared<RecordingOutput>();
  MusicPlayer music(out, clock);
  EXPECT_EQ(music.track(), -1);
  EXPECT_FALSE(music.IsPlaying());
  EXPECT_FALSE(music.Restart());
  EXPECT_TRUE(out->lengthsSec.empty());  // tracks are made a slice at a time, frame by frame
  EXPECT_TRUE(music.Generating());

  // Asked for before it is made, a track is made first and starts the moment it is ready.
  ASSERT_TRUE(music.Play(1));
  EXPECT_TRUE(music.IsPlaying());
  EXPECT_TRUE(out->music.empty());
  int slices = 0;
  for (; out->music.empty() && slices < 100000; ++slices) music.Generate(MusicPlayer::kSliceSamples);
  EXPECT_GT(slices, 50);  // no single slice made the whole track
  ASSERT_EQ(out->lengthsSec.size(), 1u);
  EXPECT_NEAR(out->lengthsSec[0], synth::MusicLengthSec(1), 1e-3);
  EXPECT_TRUE(music.Generating());  // then the other track
  while (music.Generating()) music.Generate(MusicPlayer::kSliceSamples);
  EXPECT_TRUE(out->musicLoop);
  MusicPlayer second(out, clock);  // a later player takes the tracks made already
  EXPECT_FALSE(second.Generating());
  EXPECT_FALSE(music.Play(2));  // no such track: the current one goes on
  EXPECT_EQ(music.track(), 1);
  EXPECT_TRUE(music.IsPlaying());

  music.Stop();
  EXPECT_FALSE(music.IsPlaying());
  EXPECT_FALSE(out->musicOn);
  ASSERT_TRUE(music.Restart());
  ASSERT_TRUE(music.Play(0));
  ASSERT_TRUE(music.Play(1));
  ASSERT_EQ(out->music.size(), 4u);
  EXPECT_EQ(out->music[0], out->music[1]);  // same clip: generated once
  EXPECT_EQ(out->music[0], out->music[3]);
  EXPECT_NE(out->music[2], out->music[3]);
  EXPECT_EQ(out->lengthsSec.size(), 2u);
  EXPECT_NEAR(out->lengthsSec[0], synth::MusicLengthSec(1), 1e-3);

  // Played once, a track ends after its length of real time.
  nowSec = 100;
  music.Play(0, false);
  nowSec = 100 + synth::MusicLengthSec(0) - 0.01;
  EXPECT_TRUE(music.IsPlaying());
  nowSec = 100 + synth::MusicLengthSec(0) + 0.01;
  EXPECT_FALSE(music.IsPlaying());
  EXPECT_TRUE(music.Restart());
  EXPECT_FALSE(out->musicLoop);
}

TEST_F(AudioTest, PlayersLiveAcrossScenesAndASecondOneRemovesItself) {
  Scenes::Register("a", [](Node& root) { root.AddChild("Board"); });
  Scenes::Register("b", [](Node& root) {
    root.AddChild("Menu").AddComponent<SoundBase>();  // a scene that brings its own player
  });
  SoundBase& sound = SoundBase::Make();
  MusicBase& music = MusicBase::Make();
  music.Play(0);
  Scenes::Load("a");
  engine.Frames(2);
  Scenes::Load("b");
  engine.Frames(2);
  EXPECT_EQ(&SoundBase::Instance(), &sound);
  EXPECT_EQ(&MusicBase::Instance(), &music);
  EXPECT_EQ(engine.Root().Find("Menu"), nullptr);
  EXPECT_TRUE(engine.log.Contains("a sound player already exists"));
  EXPECT_TRUE(music.IsPlaying());  // the music goes on over the scene change
}

// The real mixer, writing to a file through SDL's disk driver instead of a sound card.
TEST_F(AudioTest, MixerPlaysTheGeneratedSoundsThroughSdl) {
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("kelvra_audio_" + std::to_string(getpid()) + ".raw");
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
  auto readNonZero = [&] {
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return std::count_if(bytes.begin(), bytes.end(), [](char c) { return c != 0; });
  };
  {
    auto out = AudioOutput::Shared();
    ASSERT_TRUE(out->Audible()) << "SDL's disk audio driver did not open";
    SoundPlayer sound(out, clock);
    MusicPlayer music(out, clock);
    sound.PlaySound(SoundBase::cash);
    music.Play(0);
    while (music.Generating()) music.Generate(1 << 16);
    // The driver writes at the pace of real playback; wait (at most 10 s) until sound arrives.
    for (int i = 0; i < 1000 && readNonZero() < 1000; ++i) SDL_Delay(10);
    EXPECT_GE(readNonZero(), 1000);
    EXPECT_TRUE(out->MusicPlaying());
    music.Stop();
    EXPECT_FALSE(out->MusicPlaying());  // fading out counts as stopped
    sound.SetVolume(0);
  }
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  std::filesystem::remove(file);
}

}  // namespace
}  // namespace kelvra
