#!/usr/bin/env bash
# Builds everything and runs the whole test suite, in stages: the packages, the native build, the
# browser build, the bot's table natively and in WebAssembly, the sanitizer and fuzz builds, then
# side by side the suite (unit and integration tests, the sessions of the real program in virtual
# displays against local servers, the browser tests, the server's suite on PostgreSQL too), the
# same suite and the bot on every shipped level under AddressSanitizer and
# UndefinedBehaviorSanitizer, and short fuzzing runs of the parsers.
#
# Every stage runs, whatever the ones before it did; the run fails at the end naming each stage
# that failed, after a table of the stages' times (wall clock and CPU). The builds run one after
# another with every core; the test stages, which mostly wait on their longest sessions, run
# together. Compilers go through ccache, and the browser build's libraries come from a cache
# outside the checkout (scripts/web/build-deps.sh), so a second run, or a fresh clone on the same
# machine, builds little.
# Usage: scripts/test.sh [STAGE...]   (only the stages named, e.g. scripts/test.sh build suite)
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=$(nproc)
only=("$@")
export KELVRA_TEST_QUIET=1
export SDL_AUDIODRIVER=dummy   # tests never touch a real sound device

scratch=$(mktemp -d /tmp/kelvra-test-XXXXXX)
pg_dir=""
cleanup() {
  [ -n "$pg_dir" ] && scripts/pg_cluster.sh stop "$pg_dir"
  rm -rf "$scratch"
}
trap cleanup EXIT

# Objects compiled once are found again by the next run and by other clones (paths taken relative
# to the checkout, the folder left out of the hash); emcc's compiler goes through it too. Set up
# after the packages (which bring ccache).
launcher=()
use_ccache() {
  command -v ccache >/dev/null 2>&1 || return 0
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  case "$root/" in "${CCACHE_BASEDIR:-/nowhere}"/*) ;; *) export CCACHE_BASEDIR=$root ;; esac
  export CCACHE_NOHASHDIR=1 EM_COMPILER_WRAPPER=ccache
}

# ---- The stages' bookkeeping

failed=()
report=()
# seconds TIMES_FILE: the children's user and system time that `times` wrote, in seconds.
seconds() {
  awk 'NR == 2 { t = 0; for (i = 1; i <= 2; i++) { split($i, p, "m"); t += p[1] * 60 + p[2] } print t }' "$1"
}
minus() { awk -v a="$1" -v b="$2" 'BEGIN { print a - b }'; }
clock() { awk -v s="$1" 'BEGIN { s = int(s + 0.5); printf "%d:%02d", s / 60, s % 60 }'; }
wanted() {
  ((${#only[@]} == 0)) && return 0
  printf '%s\n' "${only[@]}" | grep -qxF "$1" && return 0
  # The suites need their database.
  [ "$1" = database ] && { wanted suite || wanted "asan suite"; }
}
# timed SLOT FUNCTION: runs the function, then writes "status wall cpu" to SLOT.result.
timed() {
  local slot=$1 fn=$2 start rc
  start=$(date +%s.%N)
  times >"$slot.before"
  "$fn"
  rc=$?
  times >"$slot.after"
  echo "$rc $(minus "$(date +%s.%N)" "$start") $(minus "$(seconds "$slot.after")" "$(seconds "$slot.before")")" \
    >"$slot.result"
  return "$rc"
}
# record NAME SLOT: takes the stage's verdict and times into the table.
record() {
  local name=$1 rc wall cpu verdict=passed
  [ -s "$2.result" ] || echo "1 0 0" >"$2.result"   # it never came to its end
  read -r rc wall cpu <"$2.result"
  if [ "$rc" -ne 0 ]; then
    verdict="FAILED (status $rc)"
    failed+=("$name")
  fi
  echo "=== $name: $verdict in $(clock "$wall") (CPU $(clock "$cpu"))"
  report+=("$(printf '  %-18s %7s %9s  %s' "$name" "$(clock "$wall")" "$(clock "$cpu")" "$verdict")")
}
slots=0
# stage NAME FUNCTION: one stage, now.
stage() {
  wanted "$1" || return 0
  local slot=$scratch/stage-$((slots++))
  echo
  echo "=== $1"
  timed "$slot" "$2"
  record "$1" "$slot"
}
# stage_beside NAME FUNCTION: a stage that runs beside the others started so, its output kept
# until stages_end shows it.
beside_names=() beside_slots=() beside_pids=()
stage_beside() {
  wanted "$1" || return 0
  local slot=$scratch/stage-$((slots++))
  echo "=== $1: started (its output follows when the stages beside it have ended)"
  timed "$slot" "$2" >"$slot.out" 2>&1 &
  beside_pids+=($!) beside_names+=("$1") beside_slots+=("$slot")
}
stages_end() {
  local i
  for i in "${!beside_pids[@]}"; do wait "${beside_pids[$i]}"; done
  for i in "${!beside_pids[@]}"; do
    echo
    echo "=== ${beside_names[$i]}"
    cat "${beside_slots[$i]}.out"
    record "${beside_names[$i]}" "${beside_slots[$i]}"
  done
  beside_names=() beside_slots=() beside_pids=()
}

# ctest_run DIR LOG ARGS...: the suite in DIR, its closing line kept for the summary.
ctest_run() {
  local dir=$1 log=$2 rc
  shift 2
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" "$@" >"$log" 2>&1
  rc=$?
  cat "$log"
  echo "$dir: $(grep -E '^[0-9]+% tests passed' "$log" | tail -n 1)" >"$scratch/summary-$(basename "$dir")"
  return "$rc"
}

# ---- The stages

packages() { scripts/packages.sh all; }

native_build() {
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVRA_BUILD_TESTS=ON \
    -DKELVRA_BUILD_BENCH=ON "${launcher[@]}" >"$scratch/configure.log" 2>&1 ||
    { cat "$scratch/configure.log"; return 1; }
  cmake --build build -j "$jobs" -- -k 0
}

# The browser tests' driver, at the version of the lock file.
browser_driver() { (cd tests/browser && npm ci --prefer-offline --no-audit --no-fund --loglevel=error); }

# The browser build, which the suite plays in chromium (ctest entry web_page_play).
web_build() {
  mkdir -p build-web
  echo "web: scripts/web/build.sh build-web (log in build-web/build.log)"
  if ! scripts/web/build.sh build-web >build-web/build.log 2>&1; then
    tail -n 40 build-web/build.log
    return 1
  fi
  grep '^build-deps:' build-web/build.log || true
}

# Same seed, same game: the bot's table natively and in WebAssembly under node, byte for byte.
web_bot() { scripts/web/test-bot.sh build build-web; }

# The sanitizer build: clang with -fsanitize=address,undefined, in a folder of its own. Any report
# stops the program with an error, so it fails its test.
asan_build() {
  cmake -S . -B build-asan -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVRA_SANITIZE=address,undefined -DKELVRA_BUILD_BENCH=OFF \
    "${launcher[@]}" >"$scratch/configure-asan.log" 2>&1 || { cat "$scratch/configure-asan.log"; return 1; }
  cmake --build build-asan -j "$jobs" -- -k 0
}

# Fuzz targets need clang's libFuzzer: a build of their own.
fuzz_targets() { ls fuzz/*_fuzz.cpp 2>/dev/null | xargs -rn1 basename | sed 's/\.cpp$//'; }
fuzz_build() {
  cmake -S . -B build-fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVRA_BUILD_FUZZ=ON -DKELVRA_BUILD_TESTS=OFF \
    -DKELVRA_BUILD_BENCH=OFF "${launcher[@]}" >"$scratch/configure-fuzz.log" 2>&1 ||
    { cat "$scratch/configure-fuzz.log"; return 1; }
  # shellcheck disable=SC2046
  cmake --build build-fuzz -j "$jobs" --target $(fuzz_targets) -- -k 0
}

# The throw-away PostgreSQL cluster the server's suite runs on a second time (both suites).
database() {
  pg_dir=$(mktemp -d /tmp/kelvra-pg-XXXXXX)
  if ! KELVRA_TEST_POSTGRES=$(scripts/pg_cluster.sh start "$pg_dir"); then
    echo "database: the cluster did not start: the server's PostgreSQL tests cannot run"
    return 1
  fi
  export KELVRA_TEST_POSTGRES
  echo "database: $KELVRA_TEST_POSTGRES"
}

suite() { KELVRA_REQUIRE_WEB=1 ctest_run build build/ctest.log --timeout 600; }

sanitized() {
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=0 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 "$@"
}
asan_suite() { KELVRA_REQUIRE_WEB=1 sanitized ctest_run build-asan build-asan/ctest.log --timeout 900; }
# The bot on every shipped level (each level file), a few seeds each.
asan_bot() {
  local campaign tournament
  campaign=$(ls assets/Levels | sed -n 's/^\([0-9]*\)\.txt$/\1/p' | sort -n | paste -sd, -)
  tournament=$(ls assets/Tournament | sed -n 's/^\([0-9]*\)\.txt$/\1/p' | sort -n | paste -sd, -)
  echo "asan bot: $(echo "$campaign" | tr , '\n' | wc -l) campaign and" \
    "$(echo "$tournament" | tr , '\n' | wc -l) tournament levels, 3 seeds each"
  if ! sanitized build-asan/bot/kelvra-bot --campaign "$campaign" --tournament "$tournament" --seeds 3 \
      >build-asan/bot.log 2>&1; then
    tail -n 40 build-asan/bot.log
    return 1
  fi
  tail -n 1 build-asan/bot.log
}

# A short run of each fuzz target, side by side.
fuzz() {
  local t seeds pids=() names=() rc=0 i
  for t in $(fuzz_targets); do
    mkdir -p "build-fuzz/corpus/$t"
    case "$t" in
      server_wire_fuzz) seeds=tests/server/fuzz_corpus ;;
      level_parse_fuzz) seeds="assets/Levels assets/Tournament" ;;
      *) seeds="" ;;
    esac
    # shellcheck disable=SC2086
    "build-fuzz/fuzz/$t" -max_total_time=20 -print_final_stats=0 -artifact_prefix="build-fuzz/$t-" \
      "build-fuzz/corpus/$t" $seeds >"build-fuzz/$t.log" 2>&1 &
    pids+=($!)
    names+=("$t")
  done
  echo "fuzz: ${names[*]} (20 s each, side by side)"
  for i in "${!pids[@]}"; do
    if ! wait "${pids[$i]}"; then
      echo "fuzz: ${names[$i]} failed (build-fuzz/${names[$i]}.log):"
      tail -n 40 "build-fuzz/${names[$i]}.log"
      rc=1
    fi
  done
  [ "$rc" -eq 0 ] && echo "fuzz: ${#names[@]} targets, no findings"
  return "$rc"
}

# ---- The run

STAGES=(packages build "browser driver" "web build" "web bot" "asan build" "fuzz build" database
        suite "asan suite" "asan bot" fuzz)
for name in "${only[@]}"; do
  if ! printf '%s\n' "${STAGES[@]}" | grep -qxF "$name"; then
    echo "test: no stage \"$name\"; the stages: $(printf '"%s" ' "${STAGES[@]}")" >&2
    exit 2
  fi
done

run_start=$(date +%s.%N)
times >"$scratch/run-before"
stage packages packages
use_ccache
stage build native_build
stage "browser driver" browser_driver
stage "web build" web_build
stage "web bot" web_bot
stage "asan build" asan_build
stage "fuzz build" fuzz_build
stage database database
echo
stage_beside suite suite
stage_beside "asan suite" asan_suite
stage_beside "asan bot" asan_bot
stage_beside fuzz fuzz
stages_end
times >"$scratch/run-after"
run_wall=$(minus "$(date +%s.%N)" "$run_start")
run_cpu=$(minus "$(seconds "$scratch/run-after")" "$(seconds "$scratch/run-before")")

echo
echo "=== stages                wall       CPU"
printf '%s\n' "${report[@]}"
printf '  %-18s %7s %9s\n' "all" "$(clock "$run_wall")" "$(clock "$run_cpu")"
cat "$scratch"/summary-* 2>/dev/null
if ((${#failed[@]})); then
  echo "test: FAILED: $(printf '%s, ' "${failed[@]}" | sed 's/, $//')"
fi
echo "stages: $((${#report[@]} - ${#failed[@]})) passed, ${#failed[@]} failed"
[ "${#failed[@]}" -eq 0 ]
