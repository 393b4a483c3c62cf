#!/usr/bin/env bash
# From a fresh Debian machine: install what is needed, build what the main
# job needs (the plug-in bundle and varnelle-render, with the tools they are
# made with) and run it. scripts/test.sh builds the rest.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/stage.sh
stage packages scripts/install-deps.sh
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
stage build scripts/build.sh release varnelle_vst3 varnelle-render
R=build/release/render/varnelle-render
stage "self-check" "$R" --self-check
stage demo "$R" --sweep --seconds 3 --set Gain=-3 -o build/release/demo.wav
echo "demo: $PWD/build/release/demo.wav"
