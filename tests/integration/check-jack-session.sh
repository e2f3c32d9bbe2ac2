#!/usr/bin/env bash
# The standalone program in a JACK session, against a JACK server of the test's own: Debian's jackd
# with the dummy driver (no sound card), under a server name no one else uses, stopped at the end
# (also when a check fails or the test is stopped). A user's running server is never touched: JACK_DEFAULT_SERVER names
# the test's server for the programs started here only.
#
# 1. Started with an empty home while the server runs, the program joins it as "Velmo Dralk" with
#    two audio outputs (connected to the system playback) and a MIDI input; a note sent into the
#    MIDI input comes out of both outputs at its frame, at its pitch, and ends after the note-off,
#    also when the server's period grows and the framework splits each cycle into two blocks.
#    With the setting that connects the outputs off, they are left unconnected.
# 2. With the server stopped, the program still opens (ALSA or the no-audio banner) and, closed
#    by its close button, keeps the JACK choice it had saved for the next start.
#
# Usage: check-jack-session.sh STANDALONE PROBE HOST   (needs an X display: run under xvfb-run)
set -euo pipefail
standalone="$1" probe="$2" host="$3"

fail() { echo "check-jack-session: FAIL: $*" >&2; exit 1; }
[ -n "${DISPLAY:-}" ] || { echo "check-jack-session: SKIPPED (needs an X display)"; exit 0; }
command -v jackd >/dev/null || fail "jackd is missing (install jackd2: scripts/deps.sh does)"

work="$(mktemp -d "${TMPDIR:-/tmp}/velmo-jack-XXXXXX")"
# One server name for every run, taken in turns (the lock below): JACK keeps a machine-wide table of
# its servers with room for eight, and a server that does not end by itself (killed, or its test
# killed) keeps its row. Under a name of its own each such run would keep a row for good, and once
# eight were kept no server could start on the machine; a server under a used name takes over the
# row of one that is gone.
server="velmo-test-session"
jackd_pid="" program_pid=""
cleanup() {
  [ -n "$program_pid" ] && kill -9 "$program_pid" 2>/dev/null || true
  [ -n "$program_pid" ] && wait "$program_pid" 2>/dev/null || true
  stop_server
  rm -rf "$work"
}
# Whether the server runs (an ended server stays a zombie, which kill -0 still finds, until waited for).
server_runs() {
  local state
  state="$(cut -d' ' -f3 "/proc/$jackd_pid/stat" 2>/dev/null)" && [ "$state" != Z ]
}
stop_server() {
  if [ -n "$jackd_pid" ]; then
    kill "$jackd_pid" 2>/dev/null || true
    # jackd ends its clients' sessions and its own, and leaves JACK's table of servers; for a client
    # that was killed it waits up to six seconds. After twenty it is made to end.
    for _ in $(seq 200); do server_runs || break; sleep 0.1; done
    kill -9 "$jackd_pid" 2>/dev/null || true
    wait "$jackd_pid" 2>/dev/null || true
    jackd_pid=""
  fi
}
trap cleanup EXIT
trap 'exit 143' TERM INT HUP # so that the cleanup runs also when the test is stopped

# Runs on this machine (other build folders, other clones) take turns with the server's name.
exec 8>>"/tmp/velmo-jack-session.lock"
flock 8
# The window takes its turn on the display with the other tests' windows (tests/DisplayTurn.h).
lock="/tmp/velmo-editor-display$(echo "$DISPLAY" | tr ':/' '__').lock"
# The programs started in the background do not inherit the locks.
exec 9>>"$lock"
flock 9

export HOME="$work/home" JACK_DEFAULT_SERVER="$server" JACK_NO_AUDIO_RESERVATION=1
unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME
mkdir -p "$HOME"
settings="$HOME/.config/Velmo Dralk.settings"

! jack_lsp >/dev/null 2>&1 || fail "a JACK server named $server still runs, left by a run of this test that was killed: stop it"

# A period of 256 frames at 48 kHz, run every 5.3 ms as a sound card would; synchronous, so that a
# client's output reaches the clients after it in the same cycle.
jackd --no-realtime --sync --name "$server" -d dummy --rate 48000 --period 256 --wait 5333 \
  >"$work/jackd.log" 2>&1 8>&- 9>&- &
jackd_pid=$!
ready=0
for _ in $(seq 100); do
  if jack_lsp >/dev/null 2>&1; then ready=1; break; fi
  server_runs || break
  sleep 0.1
done
[ "$ready" = 1 ] || { cat "$work/jackd.log" >&2; fail "the JACK server did not start"; }

echo "== 1. joining the server at the first start"
"$standalone" >"$work/program.log" 2>&1 8>&- 9>&- &
program_pid=$!
"$probe" ports "Velmo Dralk" 30 >"$work/ports.txt" || { cat "$work/program.log" >&2; fail "the program's ports did not appear"; }
cat "$work/ports.txt"
expect() { grep -qxF "$1" "$work/ports.txt" || fail "expected the line: $1"; }
expect "$(printf 'port\tVelmo Dralk:out_1\t32 bit float mono audio\tout')"
expect "$(printf 'port\tVelmo Dralk:out_2\t32 bit float mono audio\tout')"
expect "$(printf 'port\tVelmo Dralk:midi_in\t8 bit raw midi\tin')"
[ "$(grep -c '^port' "$work/ports.txt")" = 3 ] || fail "the client should have exactly three ports"
expect "$(printf 'connection\tVelmo Dralk:out_1\tsystem:playback_1')"
expect "$(printf 'connection\tVelmo Dralk:out_2\tsystem:playback_2')"

value() { awk -F'\t' -v k="$1" '$1 == k { print $2 }' "$work/play.txt"; }
check() { awk -v v="$(value "$1")" "BEGIN { exit !(v $2) }" || fail "$1 = $(value "$1"), expected $2 ($3)"; }
# Plays NOTE at FRAME of a cycle and checks what comes out: at that frame, at FREQUENCY (within 1 %),
# on both outputs, and silence again after the note-off.
play_note() {
  "$probe" play "Velmo Dralk" "$1" 30 "$2" >"$work/play.txt" || { cat "$work/program.log" >&2; fail "the note did not go round"; }
  cat "$work/play.txt"
  check onsetDelay ">= 0 && v < 16" "the note sounds at the frame it was sent at, inside the block"
  check pitch "> $3 * 0.99 && v < $3 * 1.01" "note $1 is $3 Hz"
  check rmsBefore1 "< 1e-6" "silence before the note"
  check rmsHeld1 "> 0.01" "the note sounds on the first output"
  check rmsHeld2 "> 0.01" "and on the second"
  check rmsAfter1 "< 1e-4" "the note ends after its note-off"
  check rmsAfter2 "< 1e-4" "on both outputs"
}
play_note 69 100 440

# A larger period than the program started with: the framework hands each cycle to the processor in
# blocks of the size it started with, and a note in the cycle's second half still sounds at its frame.
if jack_bufsize 512 >/dev/null 2>&1; then
  play_note 81 300 880
else
  echo "check-jack-session: the server did not take a new period size; the split cycle is not checked"
fi

stop_program() {
  kill "$program_pid"
  wait "$program_pid" 2>/dev/null || true
  program_pid=""
}
stop_program

echo "== 1b. the outputs left unconnected, as the Options menu's setting says"
mkdir -p "$(dirname "$settings")"
cat >"$settings" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>

<PROPERTIES>
  <VALUE name="jackConnectOutputs" val="0"/>
</PROPERTIES>
EOF
"$standalone" >"$work/program.log" 2>&1 8>&- 9>&- &
program_pid=$!
"$probe" ports "Velmo Dralk" 30 >"$work/ports.txt" || { cat "$work/program.log" >&2; fail "the program's ports did not appear"; }
cat "$work/ports.txt"
[ "$(grep -c '^port' "$work/ports.txt")" = 3 ] || fail "the client should have exactly three ports"
! grep -q '^connection' "$work/ports.txt" || fail "the outputs should be left unconnected"
stop_program

echo "== 2. a saved JACK choice while the server is away"
stop_server
mkdir -p "$(dirname "$settings")"
cat >"$settings" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>

<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system"/>
  </VALUE>
</PROPERTIES>
EOF
"$host" standalone "$standalone" --seconds 0 >"$work/host.txt" 2>&1 || { cat "$work/host.txt" >&2; fail "the program did not open and close without the server"; }
grep -q 'deviceType="JACK"' "$settings" || { cat "$settings" >&2; fail "the saved JACK choice was not kept"; }
echo "check-jack-session: OK"
