#!/usr/bin/env bash
# Builds everything and runs the whole test suite: unit and integration tests, the scripted
# sessions under Xvfb against a local server, the same suite and the bot under AddressSanitizer and
# UndefinedBehaviorSanitizer, and short fuzzing runs of the parsers.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh build
# The browser tests' driver, at the version of the lock file.
(cd tests/browser && npm ci --prefer-offline --no-audit --no-fund --loglevel=error)
export KELVRA_TEST_QUIET=1
export SDL_AUDIODRIVER=dummy   # tests never touch a real sound device
# The browser build, which the suite plays in chromium (ctest entry web_page_play): its libraries
# from Debian's source packages (about 7 minutes the first time), then the game.
echo "web: the browser build (scripts/web/build.sh build-web)"
mkdir -p build-web
scripts/web/build.sh build-web >build-web/build.log 2>&1 || { tail -n 40 build-web/build.log; exit 1; }
export KELVRA_REQUIRE_WEB=1
# The server's suite runs a second time on PostgreSQL, in a throw-away cluster of its own.
pg_dir=$(mktemp -d /tmp/kelvra-pg-XXXXXX)
trap 'scripts/pg_cluster.sh stop "$pg_dir"' EXIT
KELVRA_TEST_POSTGRES=$(scripts/pg_cluster.sh start "$pg_dir")
export KELVRA_TEST_POSTGRES
ctest --test-dir build --output-on-failure -j "$(nproc)" --timeout 600 | tee build/ctest.log
summary=$(grep -E '^[0-9]+% tests passed' build/ctest.log | tail -n 1)

# Same seed, same game: the bot's table natively and in WebAssembly under node, byte for byte.
scripts/web/test-bot.sh build build-web

# Sanitizer stage: the whole suite again, and the bot on every level with a few seeds, built with
# clang and -fsanitize=address,undefined in a folder of its own. Any report stops the program with
# an error, so it fails its test and this command.
sanitize_status=0
if command -v clang++ >/dev/null; then
  cmake -S . -B build-asan -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVRA_SANITIZE=address,undefined -DKELVRA_BUILD_BENCH=OFF \
    >/dev/null
  cmake --build build-asan -j "$(nproc)"
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=0
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  echo "sanitizers: the suite under address and undefined-behaviour checks"
  ctest --test-dir build-asan --output-on-failure -j "$(nproc)" --timeout 900 | tee build-asan/ctest.log \
    || sanitize_status=1
  echo "sanitizers: the bot on every level, 3 seeds"
  build-asan/bot/kelvra-bot --campaign 1-40 --tournament 1-20 --seeds 3 >build-asan/bot.log 2>&1 \
    || { tail -40 build-asan/bot.log; sanitize_status=1; }
  tail -1 build-asan/bot.log
  unset ASAN_OPTIONS UBSAN_OPTIONS
  sanitized=$(grep -E '^[0-9]+% tests passed' build-asan/ctest.log | tail -n 1 || true)
  echo "sanitizers: ${sanitized:-no result}$([ "$sanitize_status" -eq 0 ] || echo ' -- FAILED')"
fi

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
      case "$t" in
        server_wire_fuzz) seeds=tests/server/fuzz_corpus ;;
        level_parse_fuzz) seeds="assets/Levels assets/Tournament" ;;
        *) seeds="" ;;
      esac
      "build-fuzz/fuzz/$t" -max_total_time=20 -print_final_stats=0 -artifact_prefix=build-fuzz/ \
        "build-fuzz/corpus/$t" $seeds \
        >"build-fuzz/$t.log" 2>&1 || { tail -40 "build-fuzz/$t.log"; exit 1; }
    done
    echo "fuzz: $(echo $targets | wc -w) targets, no findings"
  fi
fi

# The suite's result once more, as the last line.
echo "$summary"
exit "$sanitize_status"
