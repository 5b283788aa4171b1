#!/usr/bin/env bash
# Builds everything and runs the whole test suite: unit and integration tests, the scripted
# sessions under Xvfb against a local server, and short fuzzing runs of the parsers.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh build
# The browser tests' driver, at the version of the lock file.
(cd tests/browser && npm ci --prefer-offline --no-audit --no-fund --loglevel=error)
export KELVRA_TEST_QUIET=1
export SDL_AUDIODRIVER=dummy   # tests never touch a real sound device
ctest --test-dir build --output-on-failure -j "$(nproc)" --timeout 600 | tee build/ctest.log
summary=$(grep -E '^[0-9]+% tests passed' build/ctest.log | tail -n 1)

# Fuzz targets need clang's libFuzzer: a separate build, a short run each.
if command -v clang++ >/dev/null; then
  cmake -S . -B build-fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVRA_BUILD_FUZZ=ON -DKELVRA_BUILD_TESTS=OFF \
    -DKELVRA_BUILD_BENCH=OFF >/dev/null
  targets=$(ls fuzz/*_fuzz.cpp 2>/dev/null | xargs -rn1 basename | sed 's/\.cpp$//')
  if [ -n "$targets" ]; then
    cmake --build build-fuzz -j "$(nproc)" --target $targets
    for t in $targets; do
      echo "fuzz: $t (20 s)"
      mkdir -p "build-fuzz/corpus/$t"
      seeds=""
      [ "$t" = server_wire_fuzz ] && seeds=tests/server/fuzz_corpus
      "build-fuzz/fuzz/$t" -max_total_time=20 -print_final_stats=0 "build-fuzz/corpus/$t" $seeds \
        >"build-fuzz/$t.log" 2>&1 || { tail -40 "build-fuzz/$t.log"; exit 1; }
    done
    echo "fuzz: $(echo $targets | wc -w) targets, no findings"
  fi
fi

# The suite's result once more, as the last line.
echo "$summary"
