// Cost of the io layer's hot spots: saving the preference file (fsync bound) and time text.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>

#include "engine/core/Log.h"
#include "engine/io/Clock.h"
#include "engine/io/Preferences.h"

namespace {

void BM_PreferencesFlush(benchmark::State& state) {
  kelvra::Log::SetEcho(false);
  std::string dir = (std::filesystem::temp_directory_path() / "kelvra-bench-XXXXXX").string();
  ::mkdtemp(dir.data());
  {
    kelvra::Preferences prefs(dir);
    for (int i = 0; i < state.range(0); ++i)
      prefs.SetString("Campaign_Level_" + std::to_string(i), "29/02/2024 13:05:09");
    int n = 0;
    for (auto _ : state) {
      prefs.SetInt("counter", ++n);
      if (!prefs.Flush()) state.SkipWithError("flush failed");
    }
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_PreferencesFlush)->Arg(10)->Arg(500)->Unit(benchmark::kMicrosecond);

void BM_PreferencesOpen(benchmark::State& state) {
  kelvra::Log::SetEcho(false);
  std::string dir = (std::filesystem::temp_directory_path() / "kelvra-bench-XXXXXX").string();
  ::mkdtemp(dir.data());
  {
    kelvra::Preferences prefs(dir);
    for (int i = 0; i < 500; ++i) prefs.SetInt("key_" + std::to_string(i), i);
    prefs.Flush();
  }
  for (auto _ : state) {
    kelvra::Preferences prefs(dir);
    benchmark::DoNotOptimize(prefs.GetInt("key_7"));
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_PreferencesOpen)->Unit(benchmark::kMicrosecond);

void BM_TimeTextRoundTrip(benchmark::State& state) {
  auto now = std::chrono::system_clock::now();
  for (auto _ : state) {
    auto parsed = kelvra::TimeText::Parse(kelvra::TimeText::Format(now));
    benchmark::DoNotOptimize(parsed);
  }
}
BENCHMARK(BM_TimeTextRoundTrip);

}  // namespace
