#!/usr/bin/env bash
# Builds the fuzz targets (clang with libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer,
# in build-fuzz/) and runs one of them, or each in turn.
#
#   scripts/fuzz.sh TARGET|all SECONDS [libFuzzer options...]   for the given seconds each
#   scripts/fuzz.sh ci [TARGET|all] [libFuzzer options...]      the test command's fixed runs
#
# Targets: state, lv2-state, user-preset, tuning, bindings, midi.
#
# A timed run starts from the target's seeds and kept regressions (tests/fuzz/TARGET/seeds,
# tests/fuzz/TARGET/regressions) and the inputs of its earlier timed runs (build-fuzz/corpus/TARGET,
# where new ones go); VELMO_FUZZ_FRESH=1 empties that corpus first. How far it gets depends on the
# machine's speed and load, which is what exploring wants.
#
# The "ci" run is the same on every machine: each target runs the fixed number of inputs in
# ci_runs below, from its seeds and regressions only, with libFuzzer's random seed 1; the inputs it
# adds go to build-fuzz/ci-corpus/TARGET, emptied at each start, so neither the kept seeds nor a
# timed run's corpus gain or lose anything.
#
# VELMO_FUZZ_SEED sets libFuzzer's random seed (default 1). An input that fails a check, crashes
# or hangs stops the run and is written to build-fuzz/findings/TARGET/; the message says how to
# replay it and keep it as a regression.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

all_targets=(state lv2-state user-preset tuning bindings midi)

# The test command's inputs per target, the same on every machine. Measured on the two-core
# development machine, two targets at a time beside other builds (50 to 2,200 inputs a second),
# each took 40 to 60 s; on the idle machine each takes 20 to 40 s. The targets differ fortyfold
# in speed: a midi input builds an instance and plays up to two seconds of audio, a tuning input
# reads two short texts.
declare -A ci_runs=(
  [state]=5000
  [lv2-state]=10000
  [user-preset]=16000
  [tuning]=120000
  [bindings]=5000
  [midi]=2000
)

usage() {
  echo "usage: scripts/fuzz.sh TARGET|all SECONDS [libFuzzer options...]" >&2
  echo "       scripts/fuzz.sh ci [TARGET|all] [libFuzzer options...]    (targets: ${all_targets[*]})" >&2
  exit 2
}
if [ "${1:-}" = ci ]; then
  mode=ci; shift
  which=all
  case "${1:-}" in ''|-*) ;; *) which="$1"; shift ;; esac
else
  [ $# -ge 2 ] || usage
  mode=timed
  which="$1"; seconds="$2"; shift 2
  case "$seconds" in ''|*[!0-9]*) echo "fuzz: SECONDS must be a whole number, not '$seconds'" >&2; usage ;; esac
fi
if [ "$which" = all ]; then
  targets=("${all_targets[@]}")
else
  case " ${all_targets[*]} " in *" $which "*) targets=("$which") ;; *)
    echo "fuzz: no target '$which' (targets: ${all_targets[*]})" >&2; exit 2 ;; esac
fi

bash scripts/deps.sh
bash scripts/fetch-juce.sh

dir="${VELMO_FUZZ_BUILD_DIR:-build-fuzz}"
if [ ! -f "$dir/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVELMO_SANITIZER=address,undefined -DVELMO_BUILD_FUZZ=ON \
    -DVELMO_BUILD_TESTS=OFF -DVELMO_BUILD_BENCH=OFF -DVELMO_BUILD_TOOLS=OFF >/dev/null
fi
cmake --build "$dir" --parallel "${VELMO_JOBS:-2}" --target $(printf 'velmo-fuzz-%s ' "${targets[@]}")

# Leak checking stays on; the sanitizers' first report ends the run.
export ASAN_OPTIONS="${ASAN_OPTIONS:-halt_on_error=1:detect_leaks=1:strict_string_checks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$root/tests/lsan.supp:print_suppressions=0}"

# Runs one target; prints its summary, or on a finding the log's end and how to keep the input.
run_target() {
  local target="$1"; shift
  local program="$dir/tests/fuzz/velmo-fuzz-$target"
  local corpus="$dir/corpus/$target" length
  if [ "$mode" = ci ]; then
    corpus="$dir/ci-corpus/$target"
    rm -rf "$corpus"
    length=(-runs="${ci_runs[$target]}")
  else
    [ "${VELMO_FUZZ_FRESH:-0}" = 1 ] && rm -rf "$corpus"
    length=(-max_total_time="$seconds")
  fi
  local findings="$dir/findings/$target"
  local log="$dir/logs/$target.log"
  mkdir -p "$corpus" "$findings" "$(dirname "$log")"
  local inputs=("$corpus") kept
  for kept in seeds regressions; do
    [ -d "tests/fuzz/$target/$kept" ] && inputs+=("tests/fuzz/$target/$kept")
  done

  # Without reloading, a run reads its corpus folders once, at its start.
  if "$program" "${inputs[@]}" "${length[@]}" -seed="${VELMO_FUZZ_SEED:-1}" -reload=0 -timeout=60 \
       -rss_limit_mb=4096 -artifact_prefix="$findings/" -print_final_stats=1 "$@" >"$log" 2>&1; then
    # The coverage reached and the executions, from libFuzzer's last lines.
    { echo "fuzz: $target passed (log: $log)"
      grep -E '^#[0-9]+[[:space:]]+DONE|^stat::(number_of_executed_units|average_exec_per_sec|new_units_added|peak_rss_mb)' "$log" | sed 's/^/  /'
    } | cat
    return 0
  fi
  local found
  found="$(grep -oE "Test unit written to [^ ]+" "$log" | tail -n 1 | cut -d' ' -f5 || true)"
  { tail -n 60 "$log"
    echo "fuzz: $target FAILED (log: $log)"
    if [ -n "$found" ]; then
      echo "  replay it:  $program $found"
      echo "  keep it:    mkdir -p tests/fuzz/$target/regressions && cp $found tests/fuzz/$target/regressions/NAME"
    fi
  } >&2
  return 1
}

# As many targets at a time as there are build jobs (each target is one process on one core).
if [ "$mode" = ci ]; then
  echo "fuzz: $(for t in "${targets[@]}"; do printf '%s %s inputs, ' "$t" "${ci_runs[$t]}"; done)${VELMO_JOBS:-2} at a time"
else
  echo "fuzz: ${targets[*]}, $seconds s each, ${VELMO_JOBS:-2} at a time"
fi
status=0
running=0
for target in "${targets[@]}"; do
  if [ "$running" -ge "${VELMO_JOBS:-2}" ]; then
    wait -n || status=1
    running=$((running - 1))
  fi
  run_target "$target" "$@" &
  running=$((running + 1))
done
while [ "$running" -gt 0 ]; do
  wait -n || status=1
  running=$((running - 1))
done
exit "$status"
