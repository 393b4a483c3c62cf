#!/usr/bin/env bash
# Runs every test: an optimised build, a build under AddressSanitizer and
# UndefinedBehaviorSanitizer with the pooled allocator in pass-through mode,
# a ThreadSanitizer build of the test programs that use threads, and the
# fuzz targets (clang, libFuzzer) for a short time each on their seeds.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
echo "== layering"
tools/check-layers
jobs=$(nproc)
# Let ccache share results between checkouts in different folders.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# The first report (a race or a lock-order inversion) fails the run.
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}
# The X11 tests run on a virtual display of their own, and here a missing
# display fails them instead of skipping them.
export DAX_REQUIRE_X11=1
xvfb=(xvfb-run -a -s "-screen 0 1920x1080x24")
for flavour in release asan tsan; do
  start=$SECONDS
  echo "== $flavour build"
  scripts/build.sh "$flavour"
  echo "== $flavour tests"
  labels=()
  if [ "$flavour" = tsan ]; then labels=(-L threads); fi
  "${xvfb[@]}" ctest --test-dir "build/$flavour" --output-on-failure -j "$jobs" "${labels[@]}"
  echo "== $flavour: $((SECONDS - start)) s"
done
start=$SECONDS
echo "== fuzz build"
scripts/build.sh fuzz
echo "== fuzz targets"
scripts/fuzz.sh
echo "== fuzz: $((SECONDS - start)) s"
