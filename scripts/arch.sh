# Sourced by the build, package, install and test scripts: which Debian architecture the build is
# for and where it goes.
#   VELMO_ARCH   a Debian architecture (amd64, arm64); by default this machine's own. Another one
#                than the machine's is a cross build (arm64 on amd64, cmake/toolchain-arm64.cmake)
#                whose programs run under qemu.
#   VELMO_BUILD_DIR  the build folder; by default build/ for the machine's own architecture and
#                build-ARCH/ for a cross build.
# Sets velmo_native_arch, velmo_arch, velmo_cross (1 for a cross build), velmo_build_dir and
# velmo_toolchain, and exports VELMO_ARCH for the scripts these scripts run.
velmo_native_arch="$(dpkg --print-architecture)"
velmo_arch="${VELMO_ARCH:-$velmo_native_arch}"
export VELMO_ARCH="$velmo_arch"
if [ "$velmo_arch" = "$velmo_native_arch" ]; then
  velmo_cross=0
  velmo_toolchain=""
  velmo_build_dir="${VELMO_BUILD_DIR:-build}"
else
  velmo_cross=1
  velmo_toolchain="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/cmake/toolchain-$velmo_arch.cmake"
  if [ ! -f "$velmo_toolchain" ]; then
    echo "no cross build for $velmo_arch on $velmo_native_arch (there is no $velmo_toolchain)" >&2
    exit 1
  fi
  velmo_build_dir="${VELMO_BUILD_DIR:-build-$velmo_arch}"
fi
