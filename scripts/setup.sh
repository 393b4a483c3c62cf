#!/usr/bin/env bash
# From a fresh Debian machine: install what is needed, build, run the main job.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
scripts/build.sh release
build/release/render/varnelle-render --self-check
build/release/render/varnelle-render --sweep --seconds 3 --set Gain=-3 -o build/release/demo.wav
echo "demo: $PWD/build/release/demo.wav"
