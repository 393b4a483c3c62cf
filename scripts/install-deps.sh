#!/usr/bin/env bash
# Installs every Debian package the project needs to build, test and benchmark.
# Quiet and quick when everything is already there.
set -euo pipefail

PACKAGES=(
  build-essential g++ cmake ninja-build lld pkg-config ccache python3
  zlib1g-dev
  juce-modules-source
  libgtest-dev libgmock-dev libbenchmark-dev
  libexpat1-dev
  libfftw3-dev
  libpng-dev
  libpixman-1-dev libcairo2-dev
  liblcms2-dev
  libfreetype-dev fonts-dejavu-core fonts-dejavu-extra
  sox
  libxcb1-dev libxcb-shm0-dev libxcb-randr0-dev libxcb-xfixes0-dev libxcb-xtest0-dev
  libxkbcommon-dev libxkbcommon-x11-dev
  xvfb xauth openbox
  clang libclang-rt-14-dev llvm
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
