#!/usr/bin/env bash
# Builds the Debian package BUILD_DIR/package/velmo-dralk_<version>_<architecture>.deb with CPack
# and prints its path: build/package/..._amd64.deb on x86-64, and with VELMO_ARCH=arm64 on x86-64
# the cross build's build-arm64/package/..._arm64.deb (scripts/arch.sh).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
source scripts/arch.sh

build_dir="$velmo_build_dir"
bash scripts/build.sh VelmoDralk_VST3 VelmoDralk_LV2 VelmoDralk_Standalone >&2
rm -f "$build_dir"/package/velmo-dralk_*.deb
# dpkg-shlibdeps looks the binaries' libraries up among the target architecture's packages.
eval "$(dpkg-architecture -a "$velmo_arch" -s 2>/dev/null)"
( cd "$build_dir" && cpack -G DEB --config CPackConfig.cmake ) >&2
ls "$root/$build_dir"/package/velmo-dralk_*_"$velmo_arch".deb
