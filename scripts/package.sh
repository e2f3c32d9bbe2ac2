#!/usr/bin/env bash
# Builds the Debian package build/package/velmo-dralk_<version>_amd64.deb with CPack and prints
# its path.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

build_dir="${VELMO_BUILD_DIR:-build}"
bash scripts/build.sh VelmoDralk_VST3 VelmoDralk_LV2 VelmoDralk_Standalone >&2
rm -f "$build_dir"/package/velmo-dralk_*.deb
( cd "$build_dir" && cpack -G DEB --config CPackConfig.cmake ) >&2
ls "$root/$build_dir"/package/velmo-dralk_*_amd64.deb
