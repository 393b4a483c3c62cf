#!/usr/bin/env bash
# Configures and builds one flavour of the project.
#   scripts/build.sh release   optimised build in build/release
#   scripts/build.sh asan      AddressSanitizer + UBSan build in build/asan,
#                              with the pooled allocator in pass-through mode
#   scripts/build.sh tsan      ThreadSanitizer build in build/tsan of the test
#                              programs that use threads (tests/CMakeLists.txt
#                              lists them), pooled allocator in pass-through
#   scripts/build.sh fuzz      the libFuzzer targets of fuzz/ in build/fuzz:
#                              clang, AddressSanitizer + UBSan, pass-through
set -euo pipefail
cd "$(dirname "$0")/.."
flavour=${1:-release}
jobs=$(nproc)
case "$flavour" in
  release)
    cmake -S . -B build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null ;;
  asan)
    cmake -S . -B build/asan -DCMAKE_BUILD_TYPE=Debug -DDAX_SANITIZE=ON \
          -DDAX_POOL_PASSTHROUGH=ON -DDAX_BUILD_BENCH=OFF \
          -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" >/dev/null ;;
  tsan)
    cmake -S . -B build/tsan -DCMAKE_BUILD_TYPE=Debug -DDAX_TSAN=ON \
          -DDAX_POOL_PASSTHROUGH=ON -DDAX_BUILD_BENCH=OFF \
          -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" >/dev/null ;;
  fuzz)
    CC=clang CXX=clang++ cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=Debug -DDAX_SANITIZE=ON -DDAX_FUZZ=ON \
          -DDAX_POOL_PASSTHROUGH=ON -DDAX_BUILD_TESTS=OFF -DDAX_BUILD_BENCH=OFF \
          -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" >/dev/null ;;
  *) echo "unknown flavour: $flavour" >&2; exit 2 ;;
esac
cmake --build "build/$flavour" -j "$jobs"
