#!/usr/bin/env bash
# Configures and builds one flavour of the project (Ninja, ccache).
#   scripts/build.sh release [TARGET...]
#                              optimised build in build/release: everything,
#                              or only the targets named
#   scripts/build.sh asan      AddressSanitizer + UBSan build in build/asan
#                              (clang) of the tests and of the libFuzzer
#                              targets of fuzz/, on one library that carries
#                              libFuzzer's coverage; pooled allocator in
#                              pass-through mode unless DAX_POOL_MODE=pooled
#   scripts/build.sh tsan      ThreadSanitizer build in build/tsan (clang) of
#                              the test programs that use threads
#                              (tests/CMakeLists.txt lists them), pooled
#                              allocator as in asan
#   scripts/build.sh fuzz      only the fuzz targets of the asan build
# DAX_JOBS sets the number of parallel jobs (default: the processors this
# script may run on).
set -euo pipefail
cd "$(dirname "$0")/.."
flavour=${1:-release}
shift || true
targets=("$@")
jobs=${DAX_JOBS:-$(nproc)}
# ccache's depend mode hashes the headers the compiler's own dependency file
# lists instead of running the preprocessor once more on every miss: a cold
# build costs about a seventh less. Hits still need the same command and the
# same headers.
export CCACHE_DEPEND=${CCACHE_DEPEND:-1}
dir=build/$flavour

case "$flavour" in
  release)
    # Line tables only (-g1), as the test programs always had: enough for
    # profiles and stack traces to name files and lines, and about a fifth
    # quicker to compile than full debug information.
    options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG"
             "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" -DDAX_UNITY=ON -DDAX_TEST_PCH=ON) ;;
  asan|fuzz)
    # One library serves the sanitizer tests and the fuzz targets, which need
    # clang for libFuzzer: one library build instead of two.
    [ "$flavour" = asan ] || { [ ${#targets[@]} -gt 0 ] || targets=(fuzz_all); }
    dir=build/asan
    export CC=clang CXX=clang++
    options=(-DCMAKE_BUILD_TYPE=Debug -DDAX_SANITIZE=ON -DDAX_FUZZ=ON -DDAX_POOL_PASSTHROUGH=ON -DDAX_BUILD_BENCH=OFF
             -DDAX_TEST_PCH=ON -DDAX_UNITY=ON "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g1")
    [ ${#targets[@]} -gt 0 ] || targets=(dax_tests fuzz_all) ;;
  tsan)
    export CC=clang CXX=clang++
    options=(-DCMAKE_BUILD_TYPE=Debug -DDAX_TSAN=ON -DDAX_POOL_PASSTHROUGH=ON -DDAX_BUILD_BENCH=OFF
             -DDAX_TEST_PCH=ON -DDAX_UNITY=ON "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g1")
    [ ${#targets[@]} -gt 0 ] || targets=(dax_tests) ;;
  *) echo "unknown flavour: $flavour" >&2; exit 2 ;;
esac

# A folder configured with another generator (Make, before the build moved
# to Ninja) cannot be configured again in place: start it afresh.
if [ -f "$dir/CMakeCache.txt" ] && ! grep -q '^CMAKE_GENERATOR:INTERNAL=Ninja$' "$dir/CMakeCache.txt"; then
  echo "$dir was made by another generator: configuring it afresh"
  rm -rf "$dir"
fi
# Nor can one made with another compiler (the asan folder before it moved to
# clang).
if [ -f "$dir/CMakeCache.txt" ]; then
  want=$(command -v "${CXX:-c++}")
  have=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$dir/CMakeCache.txt")
  if [ -n "$have" ] && [ "$(readlink -f "$have")" != "$(readlink -f "$want")" ]; then
    echo "$dir was made with another compiler ($have): configuring it afresh"
    rm -rf "$dir"
  fi
fi
# Warnings are errors in every flavour (a plain CMake configure only warns).
cmake -G Ninja -S . -B "$dir" -DDAX_WERROR=ON "${options[@]}" >/dev/null
cmake --build "$dir" -j "$jobs" ${targets[@]:+--target "${targets[@]}"}
