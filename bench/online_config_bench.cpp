// Reading the configuration document: the shipped one, and one at the reply size cap (the most a
// reply may hold), so the one parse in the download's completion stays a small part of a frame.
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>

#include "engine/core/Log.h"
#include "engine/io/HttpClient.h"
#include "online/GameConfigData.h"

namespace {

std::string Shipped() {
  std::ifstream in(std::string(KELVRA_SOURCE_DIR) + "/assets/GameConfigData.json");
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A document just under the cap: many shop offers.
std::string AtTheCap() {
  std::string doc = "{\"shopItems\": [";
  const std::string item = R"({"type": 3, "count": 5, "price": 120, "description": "Five bombs for the road"},)";
  while (doc.size() + item.size() + 64 < kelvra::HttpRequestOptions::kDefaultMaxBodyBytes) doc += item;
  doc.pop_back();
  return doc + "], \"maxLeaderboardItemPerPage\": 20}";
}

void BM_ParseShippedConfig(benchmark::State& state) {
  kelvra::Log::SetEcho(false);
  const std::string text = Shipped();
  for (auto _ : state) benchmark::DoNotOptimize(KelvraMatch::GameConfigData::Parse(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseShippedConfig);

void BM_ParseConfigAtTheReplyCap(benchmark::State& state) {
  kelvra::Log::SetEcho(false);
  const std::string text = AtTheCap();
  for (auto _ : state) benchmark::DoNotOptimize(KelvraMatch::GameConfigData::Parse(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseConfigAtTheReplyCap)->Unit(benchmark::kMillisecond);

}  // namespace
