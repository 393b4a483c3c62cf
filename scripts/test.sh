#!/usr/bin/env bash
# Runs every test: an optimised build, then a build under AddressSanitizer and
# UndefinedBehaviorSanitizer with the pooled allocator in pass-through mode.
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
for flavour in release asan; do
  echo "== $flavour build"
  scripts/build.sh "$flavour"
  echo "== $flavour tests"
  ctest --test-dir "build/$flavour" --output-on-failure -j "$jobs"
done
