#!/usr/bin/env bash
# Installs the Debian packages that building, installing and testing the plug-in need.
# Runs apt-get only when something is missing; uses sudo when not root.
# For a cross build (VELMO_ARCH naming another architecture than the machine's, scripts/arch.sh)
# also Debian's cross compiler, qemu and the target's copies of the libraries that the build links,
# after adding the architecture to dpkg's list.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/arch.sh"

packages=(
  build-essential cmake ninja-build ccache pkg-config git
  dpkg-dev debian-archive-keyring patch
  libasound2-dev libfreetype-dev libfontconfig1-dev
  libx11-dev libxext-dev libxinerama-dev libxrandr-dev libxcursor-dev libxcomposite-dev libxrender-dev libxtst-dev
  zlib1g-dev libpng-dev libjpeg-dev
  libgtest-dev libgmock-dev libbenchmark-dev libhwy-dev
  lv2-dev lilv-utils sordi lintian
  libjack-jackd2-dev jackd2
  xvfb xauth x11-utils imagemagick sox fonts-dejavu-core
  clang libclang-rt-14-dev llvm-14
)

if [ "$velmo_cross" = 1 ]; then
  packages+=(crossbuild-essential-"$velmo_arch" qemu-user-static)
  # The LV2 headers and vocabularies are the same files for every architecture: the build
  # machine's lv2-dev serves the cross build too (and a second copy would make dpkg -L lv2-dev
  # ambiguous).
  for p in libasound2-dev libfreetype-dev libfontconfig1-dev \
           libx11-dev libxext-dev libxinerama-dev libxrandr-dev libxcursor-dev libxcomposite-dev libxrender-dev libxtst-dev \
           zlib1g-dev libpng-dev libjpeg-dev libgtest-dev libhwy-dev libc6 libstdc++6; do
    packages+=("$p:$velmo_arch")
  done
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "deps: need root or sudo to install: ${missing[*]}" >&2; exit 1; }
  sudo="sudo"
fi

if [ "$velmo_cross" = 1 ] && ! dpkg --print-foreign-architectures | grep -qxF "$velmo_arch"; then
  echo "deps: adding the $velmo_arch architecture to dpkg for the cross build"
  $sudo dpkg --add-architecture "$velmo_arch"
fi
echo "deps: installing ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
