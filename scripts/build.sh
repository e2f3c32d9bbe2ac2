#!/usr/bin/env bash
# Configures and builds the given targets (default: everything) in build/.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

bash scripts/deps.sh
bash scripts/fetch-juce.sh

build_dir="${VELMO_BUILD_DIR:-build}"
if [ ! -f "$build_dir/build.ninja" ]; then
  cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release ${VELMO_CMAKE_ARGS:-}
fi
cmake --build "$build_dir" ${1:+--target "$@"}
