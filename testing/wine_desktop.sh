# shellcheck shell=bash
# The desktop of the Windows window's tests, sourced by their scripts: an X
# server of the test's own (Xvfb, on a display number that no other server
# holds), which Wine's programs of the test then use.  A test that cannot
# have one is skipped (exit status 77), saying why.
#   start_desktop    starts it and exports DISPLAY; stop_desktop ends it
#   wait_for CMD...  waits up to 20 s for a condition; false when it never held
#   wait_up_to TENTHS CMD...  the same for at most TENTHS tenths of a second
#   show_logs DIR    the end of each log (*.log) in DIR, on standard error

skip_test() {
  echo "[  SKIPPED ] $*"
  exit 77
}

start_desktop() {
  command -v Xvfb >/dev/null || skip_test "Xvfb is not installed; scripts/install-deps.sh installs it"
  desktop_dir=$(mktemp -d "${TMPDIR:-/tmp}/zelvo-desktop.XXXXXX")
  # Xvfb writes its display number to fd 3 once it takes connections.
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset \
    3>"$desktop_dir/display" </dev/null >"$desktop_dir/xvfb.log" 2>&1 &
  desktop_pid=$!
  for _ in $(seq 400); do
    [ -s "$desktop_dir/display" ] && break
    kill -0 "$desktop_pid" 2>/dev/null || break
    sleep 0.05
  done
  if [ ! -s "$desktop_dir/display" ]; then
    local why
    why=$(tail -n 3 "$desktop_dir/xvfb.log" 2>/dev/null | tr '\n' ' ')
    stop_desktop
    skip_test "no X server could start: ${why:-Xvfb said nothing within 20 s}"
  fi
  DISPLAY=:$(tr -d '\n' <"$desktop_dir/display")
  export DISPLAY
}

stop_desktop() {
  if [ -n "${desktop_pid:-}" ]; then
    kill "$desktop_pid" 2>/dev/null || true
    wait "$desktop_pid" 2>/dev/null || true
    desktop_pid=
  fi
  [ -z "${desktop_dir:-}" ] || rm -rf "$desktop_dir"
}

wait_for() {
  wait_up_to 200 "$@"
}

wait_up_to() {
  local limit=$1
  shift
  for _ in $(seq "$limit"); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

# Without Wine's notes on the memory it probes.
show_logs() {
  local log
  for log in "$1"/*.log; do
    [ ! -s "$log" ] || { echo "--- $log" >&2; grep -v 'Read access denied' "$log" | tail -n 20 >&2; }
  done
}
