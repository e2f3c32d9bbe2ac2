#!/usr/bin/env bash
# Builds everything and runs the whole test suite (GUI tests under a virtual X display).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

bash scripts/build.sh

build_dir="${VELMO_BUILD_DIR:-build}"
xvfb-run -a -s "-screen 0 1920x1200x24" \
  ctest --test-dir "$build_dir" --output-on-failure -j 2 "$@"

# The Debian package, built, installed, played and removed (with no ctest arguments only).
if [ $# -eq 0 ]; then bash scripts/test-package.sh; fi
