// The cost of making the sounds: one slice of the incremental music render (the player works
// slices until its two milliseconds a frame are used), a whole track at once for comparison, and
// the longest effect at once.
#include <benchmark/benchmark.h>

#include "engine/audio/MusicBase.h"
#include "engine/audio/SoundBase.h"
#include "engine/audio/Synth.h"

namespace {

void BM_MusicSlice(benchmark::State& state) {
  kelvra::synth::SlicedSound render = kelvra::synth::SlicedSound::Music(1);
  for (auto _ : state) {
    if (render.Step(kelvra::MusicPlayer::kSliceSamples)) {
      state.PauseTiming();
      render = kelvra::synth::SlicedSound::Music(1);
      state.ResumeTiming();
    }
  }
}
BENCHMARK(BM_MusicSlice)->Unit(benchmark::kMicrosecond);

void BM_MusicWholeTrack(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(kelvra::synth::MakeMusic(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_MusicWholeTrack)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The longest effect ("complete") made at once, as when it is played before its turn.
void BM_LongestEffect(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(kelvra::synth::MakeEffect("complete"));
}
BENCHMARK(BM_LongestEffect)->Unit(benchmark::kMicrosecond);

}  // namespace
