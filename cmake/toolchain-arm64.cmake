# Cross build for 64-bit ARM Linux (Debian's arm64) on an x86-64 Debian machine:
#   VELMO_ARCH=arm64 scripts/build.sh    (configures build-arm64/ with this file)
# Needs Debian's crossbuild-essential-arm64, qemu-user-static and the :arm64 -dev packages that
# scripts/deps.sh installs for it. Programs of the build that run during the build (the framework's
# LV2 and VST3 helpers, which load the fresh plug-in to write its TTL files and moduleinfo.json) and
# the tests run under qemu; the framework builds its own code generator, juceaide, for the build
# machine by itself.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

# Debian's pkg-config for the target: the arm64 .pc files (libhwy, X11, freetype ...), never the
# build machine's. An environment variable would not do: the framework clears PKG_CONFIG_LIBDIR
# while it configures juceaide for the build machine.
set(PKG_CONFIG_EXECUTABLE "/usr/bin/aarch64-linux-gnu-pkg-config" CACHE FILEPATH "pkg-config for the target")

# qemu-user runs the arm64 programs with the loader, C library and libraries that multiarch puts in
# /lib/aarch64-linux-gnu (libc6:arm64 and the rest, which scripts/deps.sh installs), as on an arm64
# machine. Not the cross toolchain's copy of the C library (-L /usr/aarch64-linux-gnu): under
# Debian 12's qemu 7.2 every pthread_create of a program run with that copy spins for ever.
# binfmt_misc is not needed.
find_program(VELMO_QEMU_AARCH64 qemu-aarch64-static REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR "${VELMO_QEMU_AARCH64}")
