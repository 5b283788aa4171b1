#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/audio/SoundBase.h"
#include "engine/audio/Synth.h"

namespace kelvra::synth {
namespace {

// Loudest sample in [from, to).
float MaxLevel(const Pcm& pcm, std::size_t from, std::size_t to) {
  float level = 0;
  for (std::size_t i = from; i < to && i < pcm.samples.size(); ++i) level = std::max(level, std::fabs(pcm.samples[i]));
  return level;
}

TEST(Synth, EveryEffectIsAudibleModestAndStartsAndEndsInSilence) {
  for (std::size_t i = 0; i < kSoundCount; ++i) {
    const std::string name(SoundName(static_cast<Sound>(i)));
    SCOPED_TRACE(name);
    const Pcm pcm = MakeEffect(name);
    ASSERT_GT(pcm.samples.size(), 100u);
    EXPECT_GT(pcm.Peak(), 0.15f);
    EXPECT_LE(pcm.Peak(), 0.5f + 1e-6f);
    EXPECT_EQ(pcm.samples.front(), 0.0f);
    EXPECT_EQ(pcm.samples.back(), 0.0f);
    // The first and last half millisecond stay near silence: no click when a sound starts or is cut.
    const std::size_t edge = Pcm::kRate / 2000;
    EXPECT_LT(MaxLevel(pcm, 0, edge), 0.15f * pcm.Peak());
    EXPECT_LT(MaxLevel(pcm, pcm.samples.size() - edge, pcm.samples.size()), 0.15f * pcm.Peak());
  }
  EXPECT_TRUE(MakeEffect("nothing").samples.empty());
}

TEST(Synth, MusicTracksAreSeamlessLoopsOfTheirStatedLength) {
  for (int track : {0, 1}) {
    SCOPED_TRACE(track);
    const Pcm pcm = MakeMusic(track);
    EXPECT_NEAR(pcm.DurationSec(), MusicLengthSec(track), 1.0 / Pcm::kRate);
    EXPECT_LE(pcm.Peak(), 0.42f + 1e-6f);
    EXPECT_GT(pcm.Peak(), 0.3f);
    // Where the loop joins, the wave moves like anywhere else: no step at the seam.
    const float seam = std::fabs(pcm.samples.front() - pcm.samples.back());
    EXPECT_LT(seam, 0.02f);
  }
  EXPECT_TRUE(MakeMusic(2).samples.empty());
  EXPECT_EQ(MusicLengthSec(-1), 0);
}

// The music made a slice at a time (as the player does, frame by frame) is the whole render,
// sample for sample, however it is cut: slices that end inside a note, one sample, a prime size.
TEST(Synth, MusicMadeSliceBySliceIsTheWholeRenderSampleForSample) {
  for (int track : {0, 1}) {
    const Pcm whole = MakeMusic(track);
    for (std::size_t slice : {std::size_t{1} << 20, std::size_t{8192}, std::size_t{4099}}) {
      SCOPED_TRACE("track " + std::to_string(track) + ", slices of " + std::to_string(slice));
      SlicedSound render = SlicedSound::Music(track);
      int steps = 0;
      while (!render.Step(slice)) ++steps;
      EXPECT_GT(steps, 2);
      const Pcm sliced = render.Take();
      ASSERT_EQ(sliced.samples.size(), whole.samples.size());
      std::size_t differing = 0;
      for (std::size_t i = 0; i < whole.samples.size(); ++i) differing += sliced.samples[i] != whole.samples[i];
      EXPECT_EQ(differing, 0u);
    }
  }
  // A few single-sample steps in the middle of the work change nothing either.
  SlicedSound render = SlicedSound::Music(1);
  for (int i = 0; i < 1000; ++i) render.Step(1 + i % 3);
  while (!render.Step(100000)) {}
  EXPECT_EQ(render.Take().samples, MakeMusic(1).samples);
  SlicedSound none = SlicedSound::Music(2);
  EXPECT_TRUE(none.Done());
  EXPECT_TRUE(none.Take().samples.empty());
}

// Every effect made in slices is the effect made at once.
TEST(Synth, EffectsMadeSliceBySliceAreTheWholeEffects) {
  for (std::size_t i = 0; i < kSoundCount; ++i) {
    const std::string name(SoundName(static_cast<Sound>(i)));
    SCOPED_TRACE(name);
    SlicedSound sound = SlicedSound::Effect(name);
    while (!sound.Step(1021)) {}
    EXPECT_EQ(sound.Take().samples, MakeEffect(name).samples);
  }
  EXPECT_TRUE(SlicedSound::Effect("nothing").Done());
}

TEST(Synth, EnvelopeRisesFromZeroAndReleasesToZero) {
  const Envelope env{0.01, 0.1, 0.5, 0.05};
  const struct {
    double t;
    double level;
  } cases[] = {{-0.1, 0}, {0, 0}, {0.005, 0.5}, {0.01, 1.0}, {0.5, 0.5}, {1.0, 0}, {2.0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.t);
    EXPECT_NEAR(env.Level(c.t, 1.0), c.level, 1e-3);
  }
  EXPECT_LT(env.Level(0.99, 1.0), 0.05);
}

TEST(Synth, WavImageIsMono16BitWithClampedSamples) {
  Pcm pcm;
  pcm.samples = {0.0f, 1.0f, -1.0f, 2.0f, -3.0f};
  const std::vector<std::uint8_t> wav = EncodeWav(pcm);
  ASSERT_EQ(wav.size(), 44u + 2 * pcm.samples.size());
  EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
  EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 12), "WAVE");
  auto u32 = [&](std::size_t at) {
    return wav[at] | wav[at + 1] << 8 | wav[at + 2] << 16 | static_cast<std::uint32_t>(wav[at + 3]) << 24;
  };
  auto s16 = [&](std::size_t i) { return static_cast<std::int16_t>(wav[44 + 2 * i] | wav[45 + 2 * i] << 8); };
  EXPECT_EQ(u32(4), wav.size() - 8);
  EXPECT_EQ(u32(24), static_cast<std::uint32_t>(Pcm::kRate));
  EXPECT_EQ(u32(40), 2 * pcm.samples.size());
  const std::int16_t expected[] = {0, 32767, -32767, 32767, -32767};
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(s16(i), expected[i]) << i;
}

}  // namespace
}  // namespace kelvra::synth
