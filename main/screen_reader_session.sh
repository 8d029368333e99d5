#!/usr/bin/env bash
# Runs a program with a screen reader, Orca, as a person who needs one runs
# it, for the desktop tests:
#   dbus-run-session -- screen_reader_session.sh OUT PROGRAM [ARG...]
# Inside the session bus of its own that dbus-run-session gives it, on the
# display in DISPLAY: the accessibility bus, then Orca (nothing tells the
# program that a screen reader runs but the bus itself), then the program
# once Orca listens.  Orca's log, its speech among it ("SPEECH OUTPUT:
# '...'"), goes to OUT/orca.debug as it comes, the program's process id to
# OUT/pid.  Ends with
# the program's exit status; 77 when Orca or the bus is not installed.
set -euo pipefail
out=$1
shift
launcher=/usr/libexec/at-spi-bus-launcher
command -v orca >/dev/null || { echo "orca is missing: scripts/install-deps.sh installs it" >&2; exit 77; }
[ -x "$launcher" ] || { echo "$launcher is missing: scripts/install-deps.sh installs at-spi2-core" >&2; exit 77; }
# No speech server: Orca logs what it would say all the same, which is what
# the tests read, and none is spawned (one that starts keeps its spawner's
# pipe open, and Orca's start waits on it for good).
export SPEECHD_CMD=/nonexistent/speech-dispatcher
"$launcher" --launch-immediately &
bus=$!
sleep 1  # the accessibility bus up before the screen reader looks for it
# Orca's settings of its own, in OUT, with its log written out line by line
# (it holds it back otherwise until it ends).
mkdir -p "$out/orca-data/orca"
echo 'import orca.debug; orca.debug.debugFile and orca.debug.debugFile.reconfigure(line_buffering=True)' \
  >"$out/orca-data/orca/orca-customizations.py"
XDG_DATA_HOME="$out/orca-data" orca --replace --debug-file="$out/orca.debug" >"$out/orca.log" 2>&1 &
reader=$!
cleanup() { kill "$bus" 2>/dev/null || true; }
trap cleanup EXIT
# Orca is listening once the accessibility registry holds its events.
address=$(gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus \
                --method org.a11y.Bus.GetAddress | sed -n "s/^('\(.*\)',)\$/\1/p")
listening() {
  gdbus call --address "$address" --dest org.a11y.atspi.Registry \
    --object-path /org/a11y/atspi/registry --method org.a11y.atspi.Registry.GetRegisteredEvents \
    2>/dev/null | grep -q "Object:StateChanged:Showing"
}
for _ in $(seq 600); do
  listening && break
  sleep 0.1
done
listening || { echo "Orca did not start listening" >&2; kill "$reader"; exit 1; }
"$@" &
program=$!
echo "$program" >"$out/pid.part" && mv "$out/pid.part" "$out/pid"
status=0
wait "$program" || status=$?
# Orca ends on TERM, but one still at work on a flood of events, or waiting
# on a bus that is going, may take longer than the session: a few seconds,
# then it is stopped.
kill "$reader" 2>/dev/null || true
for _ in $(seq 50); do
  kill -0 "$reader" 2>/dev/null || break
  sleep 0.1
done
kill -KILL "$reader" 2>/dev/null || true
wait "$reader" || true
exit "$status"
