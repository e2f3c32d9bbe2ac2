#!/usr/bin/env bash
# Configures and builds the given targets (default: everything) in build/, or, with VELMO_ARCH
# naming another architecture than the machine's (VELMO_ARCH=arm64 on x86-64), cross-builds them
# into build-ARCH/ (scripts/arch.sh). The cross build leaves the benchmarks out: under qemu their
# figures would say nothing about an ARM machine.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
source scripts/arch.sh

bash scripts/deps.sh
bash scripts/fetch-juce.sh

build_dir="$velmo_build_dir"
cross_args=()
if [ "$velmo_cross" = 1 ]; then
  cross_args=(-DCMAKE_TOOLCHAIN_FILE="$velmo_toolchain" -DVELMO_BUILD_BENCH=OFF)
fi
if [ ! -f "$build_dir/build.ninja" ]; then
  cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release "${cross_args[@]}" ${VELMO_CMAKE_ARGS:-}
fi
cmake --build "$build_dir" ${1:+--target "$@"}
