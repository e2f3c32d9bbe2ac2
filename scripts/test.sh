#!/usr/bin/env bash
# Builds everything and runs the whole test suite (GUI tests under a virtual X display). Then,
# each in a build folder of its own: the unit and integration tests and the soaks under
# AddressSanitizer with UndefinedBehaviorSanitizer (build-asan), and the unit tests and the soaks
# under ThreadSanitizer (build-tsan), and a fixed number of inputs for each fuzz target
# (build-fuzz). A sanitizer's first report fails the run. The soaks play the fixed seeds of
# tests/soak/seeds.txt, each for the number of steps listed there (the same run on any machine).
# On x86-64, between the two, the arm64 stage: the cross build in build-arm64 (scripts/arch.sh) and
# its tests under qemu: the unit tests, the vector kernels' tests once for each instruction set
# the emulator offers, the integration tests that render and restore through the arm64 VST3 and
# LV2 with the arm64 host, the arm64 renders compared with build/'s, and the arm64 package's
# checks. The tests of the editor's drawing and windows stay x86-64 only (tests/CMakeLists.txt).
# VELMO_STAGES lists the stages to run (default "release cross sanitizers"; the package test
# belongs to release); VELMO_SANITIZERS=0 leaves the sanitizer and fuzz runs out; VELMO_SOAK_SECONDS
# gives each seed that long instead of its steps (a time budget, for runs by hand).
# The tests never see the user's own settings, presets or plug-in folders: CTest gives them a home
# and XDG folders in the build tree (tests/CMakeLists.txt), and the programs run here directly get
# the same through in_test_home.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

stages=" ${VELMO_STAGES:-release cross sanitizers} "
[ "${VELMO_SANITIZERS:-1}" = 0 ] && stages="${stages/ sanitizers / }"
xvfb=(xvfb-run -a -s "-screen 0 1920x1200x24")

if [[ "$stages" == *" release "* ]]; then
  bash scripts/build.sh
  build_dir="${VELMO_BUILD_DIR:-build}"
  "${xvfb[@]}" ctest --test-dir "$build_dir" --output-on-failure -j 2 "$@"

  # The Debian package, built, installed, played and removed (with no ctest arguments only).
  if [ $# -eq 0 ]; then bash scripts/test-package.sh; fi
fi

# The arm64 stage, on x86-64 machines. Its renders are compared with those of build/, the release
# stage's build of the same sources.
if [[ "$stages" == *" cross "* ]] && [ "$(dpkg --print-architecture)" = amd64 ]; then
  echo "test: arm64 under qemu (build-arm64)"
  VELMO_ARCH=arm64 VELMO_BUILD_DIR= bash scripts/build.sh
  bash scripts/build.sh velmo-host VelmoDralk_VST3 VelmoDralk_LV2
  "${xvfb[@]}" ctest --test-dir build-arm64 --output-on-failure -j 2 "$@"
  if [ $# -eq 0 ]; then VELMO_ARCH=arm64 VELMO_BUILD_DIR= bash scripts/test-package.sh; fi
fi

[[ "$stages" == *" sanitizers "* ]] || exit 0
jobs="${VELMO_JOBS:-2}"

# Runs a command with a home and XDG folders of its own in the given build folder (not the builds
# themselves, whose compiler cache lives in the user's home).
in_test_home() {
  local home="$root/$1/test-home"; shift
  mkdir -p "$home"
  HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
    XDG_CACHE_HOME="$home/.cache" LV2_PATH="$home/.lv2" "$@"
}

# Runs a build folder's soak once for each seed in tests/soak/seeds.txt, for the steps listed there
# divided by the given divisor (or for VELMO_SOAK_SECONDS each, when set), as many seeds at a time as
# there are build jobs (a soak's two threads take turns, so each keeps about one core busy), each in
# a home of its own. Each seed's report is printed whole when it ends; the first failure fails the
# run once the others have ended.
soak_seeds() {
  local dir="$1" divisor="${2:-1}" seed steps length status=0 running=0 logs="$root/$1/soak-logs"
  rm -rf "$logs"; mkdir -p "$logs"
  while read -r seed steps _ <&3; do
    case "$seed" in ''|'#'*) continue ;; esac
    length=(--steps "$((steps / divisor))")
    [ -n "${VELMO_SOAK_SECONDS:-}" ] && length=(--seconds "$VELMO_SOAK_SECONDS")
    if [ "$running" -ge "$jobs" ]; then wait -n || status=1; running=$((running - 1)); fi
    ( s=0
      in_test_home "$dir/soak-homes/$seed" "$dir/tests/velmo-soak" --seed "$seed" "${length[@]}" </dev/null \
        >"$logs/$seed.log" 2>&1 || s=$?
      cat "$logs/$seed.log"; exit "$s" ) &
    running=$((running + 1))
  done 3< tests/soak/seeds.txt
  while [ "$running" -gt 0 ]; do wait -n || status=1; running=$((running - 1)); done
  return "$status"
}

# Configures a sanitizer build folder once; the builds share the ccache with build/.
configure() {
  local dir="$1"; shift
  [ -f "$dir/build.ninja" ] || cmake -S . -B "$dir" -G Ninja -DVELMO_BUILD_BENCH=OFF "$@" >/dev/null
}

# AddressSanitizer (LeakSanitizer at every exit) with UndefinedBehaviorSanitizer: every test
# target there is (the plug-in's formats, the host, the unit and integration tests, the soak).
# Debug builds also log the framework's assertions, which the editor-window tests count as
# failures; the version banner is turned off so that the host's error lines stay one line.
echo "test: AddressSanitizer and UndefinedBehaviorSanitizer (build-asan)"
configure build-asan -DCMAKE_BUILD_TYPE=Debug -DVELMO_SANITIZER=address,undefined \
  -DCMAKE_CXX_FLAGS=-DJUCE_DISABLE_JUCE_VERSION_PRINTING=1
cmake --build build-asan --parallel "$jobs" --target all velmo-soak
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
# Leak checking stays on for everything of ours; tests/lsan.supp names the system libraries whose
# own leaks are let through, each with its reason.
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
# LeakSanitizer's own tracer crashes (a segmentation fault while it scans the threads' local
# storage, "Tracer caught signal 11", not a leak report) now and then at the exit of a process that
# has loaded a plug-in bundle: seen at the host's exit after it showed the editor in a window, after
# tuned renders, and in CI after plain state restores through the VST3, in a clone at another path
# while the same commit passed here (it depends on the process's memory layout). The integration
# tests, which all run the host on a bundle, therefore run there with leak checking off and
# everything else of AddressSanitizer and UndefinedBehaviorSanitizer on; the unit tests and the
# soak drive the same plug-in code in-process with leak checking on.
"${xvfb[@]}" ctest --test-dir build-asan --output-on-failure -j 2 -LE integration "$@"
ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=0" \
  "${xvfb[@]}" ctest --test-dir build-asan --output-on-failure -j 2 -L integration "$@"
# The soak's junk MIDI and damaged state blobs trip the framework's debug assertions about its
# input by the thousand; they are left out of the log (a sanitizer's report still shows). Under
# AddressSanitizer's unoptimised build each seed plays half its steps (the longest seed alone took
# ten minutes); ThreadSanitizer's plays them all.
soak_seeds build-asan 2 2>&1 | grep -v "^JUCE Assertion failure in "

# ThreadSanitizer: the unit tests, which include the tests that restore and automate while
# rendering on another thread, and the soak, which does everything at once from two threads.
echo "test: ThreadSanitizer (build-tsan)"
configure build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMO_SANITIZER=thread -DVELMO_BUILD_TOOLS=OFF
cmake --build build-tsan --parallel "$jobs" --target velmo_tests velmo-soak
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tests/tsan.supp"
in_test_home build-tsan "${xvfb[@]}" build-tsan/tests/velmo_tests
soak_seeds build-tsan

# Coverage-guided fuzzing (clang, libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer, in
# build-fuzz): each target for the fixed number of inputs that scripts/fuzz.sh lists, from its
# seeds and kept regressions only, with a fixed random seed, so that every machine runs the same
# inputs. A finding fails the run and is left in build-fuzz/findings/.
echo "test: fuzzing (build-fuzz)"
bash scripts/fuzz.sh ci
echo "test: all passed, sanitizer and fuzz runs included"
