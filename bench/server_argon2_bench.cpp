// Argon2id (libsodium, one lane) at the equivalent minimum settings OWASP lists, as a bare loop
// of verifications on N threads: the ceiling for the server's sign-ins at the same setting.
//   server_argon2_bench --benchmark_filter='7MiB_t5/threads:15'
#include <benchmark/benchmark.h>
#include <sodium.h>

#include <string>
#include <thread>

namespace {

struct Setting {
  const char* name;
  size_t mib;
  unsigned long long passes;
};
constexpr Setting kSettings[] = {
    {"19MiB_t2", 19, 2}, {"12MiB_t3", 12, 3}, {"9MiB_t4", 9, 4}, {"7MiB_t5", 7, 5}};

void Verify(benchmark::State& state, Setting s) {
  static bool ready = sodium_init() >= 0;
  if (!ready) {
    state.SkipWithError("libsodium failed to initialise");
    return;
  }
  char hash[crypto_pwhash_STRBYTES];
  const std::string password = "benchpass1";
  if (crypto_pwhash_str_alg(hash, password.data(), password.size(), s.passes, s.mib << 20,
                            crypto_pwhash_ALG_ARGON2ID13) != 0) {
    state.SkipWithError("hashing failed");
    return;
  }
  for (auto _ : state)
    benchmark::DoNotOptimize(crypto_pwhash_str_verify(hash, password.data(), password.size()));
  state.counters["hashes_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

int Register() {
  int cores = static_cast<int>(std::thread::hardware_concurrency());
  for (const auto& s : kSettings) {
    auto* b = benchmark::RegisterBenchmark(s.name, Verify, s);
    b->UseRealTime()->MinTime(2.0);
    for (int t : {1, 4, 8}) b->Threads(t);
    b->Threads(cores);
  }
  return 0;
}
const int registered = Register();

}  // namespace
