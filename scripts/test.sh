#!/usr/bin/env bash
# Runs every test: an optimised build, a build under AddressSanitizer and
# UndefinedBehaviorSanitizer (clang) with the pooled allocator in
# pass-through mode, a ThreadSanitizer build of the test programs that use
# threads, and the fuzz targets of the AddressSanitizer build (libFuzzer)
# for a short time each on their seeds.
# Every stage prints its wall and CPU time.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/stage.sh
# Every stage's times, for the totals printed last.
mkdir -p build
export STAGE_LOG=$PWD/build/stages.tsv
: >"$STAGE_LOG"
run_start=$EPOCHREALTIME
stage packages scripts/install-deps.sh
stage layering tools/check-layers
# Let ccache share results between checkouts in different folders.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
export DAX_JOBS=${DAX_JOBS:-$(nproc)}
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# The first report (a race or a lock-order inversion) fails the run.
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}
# The X11 tests run on a virtual display of their own, and here a missing
# display fails them instead of skipping them.
export DAX_REQUIRE_X11=1

# One flavour's tests through CTest, on a virtual display of their own, which
# does not reset whenever its last client leaves (a test connecting then
# could lose its connection).
run_tests() {
  local flavour=$1
  shift
  xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" \
    ctest --test-dir "build/$flavour" --output-on-failure -j "$DAX_JOBS" "$@"
}

# A flavour's tests run while the next flavour builds: a test run leaves
# most processors idle while its longest programs finish. Their output waits
# in build/<flavour>/tests.log and is printed when the builds are done.
test_jobs=()
test_logs=()
in_background() {
  local log=$1
  shift
  echo "== $* (in the background, into $log)"
  "$@" >"$log" 2>&1 &
  test_jobs+=($!)
  test_logs+=("$log")
}
# Prints every background stage's output in the order they started; fails
# when one of them failed.
finish_background() {
  local failed=0 i
  for i in "${!test_jobs[@]}"; do
    wait "${test_jobs[$i]}" || failed=1
    cat "${test_logs[$i]}"
  done
  test_jobs=()
  test_logs=()
  return $failed
}
# Last of all, whatever the outcome: each flavour's totals and the run's.
print_totals() {
  stage_totals "$STAGE_LOG" "$(awk -v a="$run_start" -v b="$EPOCHREALTIME" 'BEGIN { print b - a }')"
}
trap 'finish_background || true; print_totals' EXIT

# Every source compiled on its own, as the default CMake configuration (no
# unity batches) builds it: the flavours below batch sources, where a header
# a source uses but does not include can come in through another source of
# its unit. At the lowest priority, it takes what the builds and test runs
# leave idle (a test run's last programs, the waits of the X11 tests), and
# its output is printed with the tests'.
in_background build/alone.log stage "sources alone" nice -n 19 tools/check-alone

# The AddressSanitizer build first: its tests take longest, and run while
# the other flavours build instead of after them.
# Each flavour builds what its tests run (the asan and tsan builds do so by
# default): the benchmarks, which no stage runs, are left to a developer's
# `scripts/build.sh release`.
for flavour in asan release tsan; do
  targets=()
  if [ "$flavour" = release ]; then targets=(dax_tests); fi
  stage "$flavour build" scripts/build.sh "$flavour" "${targets[@]}"
  labels=()
  if [ "$flavour" = tsan ]; then labels=(-L threads); fi
  in_background "build/$flavour/tests.log" stage "$flavour tests" run_tests "$flavour" "${labels[@]}"
done
# The asan build made the fuzz targets too.
stage "fuzz targets" scripts/fuzz.sh
finish_background
