#!/usr/bin/env bash
# The Windows window under Wine, driven from outside as a person drives it,
# on an X server of its own: xdotool clicks Browse, types a path into the
# system's dialog and presses Return; the new files must be those that the
# command writes for the same collection.  A missing collection shows the
# error box, which Return dismisses; Exit and the close box end the program
# with exit code 0.
#   window_win32_desktop_test.sh ZELVO_CONVERTOR_EXE ZELVO_CONVERT_EXE EXAMPLES_DIR
# Runs inside scripts/test-windows.sh, which prepares Wine (`wine` on PATH
# runs it as the test user, in a prefix of its own, framing its own windows).
# Exit status 77 (skipped) when no X server can start.
set -euo pipefail
convertor=$1 convert=$2 examples=$3
. "$(dirname "$0")/wine_desktop.sh"
command -v xdotool >/dev/null || skip_test "xdotool is not installed; scripts/install-deps.sh installs it"

work=$(mktemp -d "${TMPDIR:-/tmp}/zelvo-window-test.XXXXXX")
program=
cleanup() {
  [ -z "$program" ] || kill "$program" 2>/dev/null || true
  stop_desktop
  rm -rf "$work"
}
trap cleanup EXIT
start_desktop

fail() {
  echo "FAILED: $*" >&2
  echo "windows on the screen: $(xdotool search --onlyvisible --name . getwindowname %@ 2>/dev/null |
                                 tr '\n' '|')" >&2
  import -window root "$work/screen.png" 2>/dev/null &&
    mkdir -p "${ZELVO_DESKTOP_FAILURES:-/tmp}" &&
    cp "$work/screen.png" "${ZELVO_DESKTOP_FAILURES:-/tmp}/window-win32-$(date +%s).png" 2>/dev/null || true
  for log in "$work"/*.log; do
    [ -s "$log" ] && { echo "--- $log" >&2; grep -v 'Read access denied' "$log" | tail -n 20 >&2; }
  done
  exit 1
}

# Waits up to 20 s for a condition (a command); false when it never held.
wait_for() {
  local tries
  for tries in $(seq 200); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

windows_named() {  # the ids of the visible windows with this title
  xdotool search --onlyvisible --name "^$1\$" 2>/dev/null || true
}
count_windows() { [ "$(windows_named "$1" | wc -l)" -eq "$2" ]; }

# The folders: where the program starts, the collection, and the same
# collection converted by the command.  Wine runs as the test user.
mkdir -p "$work/start" "$work/collection" "$work/expected"
cp "$examples"/sample.ndx "$examples"/sample.alb "$examples"/sample.sng "$work/collection/"
cp "$examples"/sample.ndx "$examples"/sample.alb "$examples"/sample.sng "$work/expected/"
chmod -R a+rwX "$work"
(cd "$work/expected" && timeout 60 wine "$convert" --quiet sample.alb </dev/null >"$work/convert.log" 2>&1) ||
  fail "the command did not convert the sample collection"

native() {  # the path as Wine's programs name it: drive Z: is the root
  local path=$1
  printf 'Z:%s' "${path//\//\\}"
}

# Starts the window from the empty folder and waits for it.
start_window() {
  (cd "$work/start" && exec timeout 120 wine "$convertor" </dev/null >"$work/window.log" 2>&1) &
  program=$!
  if ! wait_for count_windows "Zelvo Convertor" 1; then
    local status=running
    kill -0 "$program" 2>/dev/null || { status=0; wait "$program" || status=$?; program=; }
    fail "no window came up (the program: $status)"
  fi
  window=$(windows_named "Zelvo Convertor")
  # Wine frames the window itself: the client area starts 4 pixels in and
  # 23 down, the outer rectangle is the layout's.
  eval "$(xdotool getwindowgeometry --shell "$window")"
  [ "$X,$Y,$WIDTH,$HEIGHT" = "-3,107,328,241" ] || fail "the window stands at $X,$Y, $WIDTH x $HEIGHT"
  client_x=$((X + 4)) client_y=$((Y + 23))
}

click_client() {  # clicks the middle of a control at x, y, width, height in the client area
  xdotool mousemove $((client_x + $1 + $3 / 2)) $((client_y + $2 + $4 / 2)) click 1
}

# Ends the program by clicking at x, y (in the client area, or outside it
# when negative) and checks its exit code.
expect_exit_zero() {
  local status=0
  for _ in $(seq 200); do
    kill -0 "$program" 2>/dev/null || break
    sleep 0.1
  done
  wait "$program" || status=$?
  program=
  [ "$status" -eq 0 ] || fail "the program ended with exit code $status"
}

browse_for() {  # clicks Browse, types the name into the dialog, presses Return
  click_client 232 28 75 21
  wait_for count_windows "Open" 1 || fail "no file dialog came up"
  xdotool type --delay 10 "$1"
  xdotool key Return
}

start_window

# A conversion through the real dialog.
browse_for "$(native "$work/collection/sample.alb")"
same_as_the_command() {
  for ext in dx cd sg; do
    cmp -s "$work/collection/sample.$ext" "$work/expected/sample.$ext" || return 1
  done
}
wait_for same_as_the_command || fail "the window's new files differ from the command's"
count_windows "Open" 0 || fail "the dialog stayed up"

# A collection that is not there: the error box, over the window, and
# nothing written; Return on its OK dismisses it.
browse_for "$(native "$work/collection/missing.alb")"
wait_for count_windows "Zelvo Convertor" 2 || fail "no error box came up"
box=$(windows_named "Zelvo Convertor" | grep -v "^$window\$")
eval "$(xdotool getwindowgeometry --shell "$box")"
[ "$WIDTH" -gt 100 ] && [ "$HEIGHT" -gt 60 ] || fail "the error box is $WIDTH x $HEIGHT"
ls "$work/collection" | grep -q '^missing\.' && fail "the failed conversion wrote files"
xdotool key Return
wait_for count_windows "Zelvo Convertor" 1 || fail "the error box stayed up"

# Exit ends the program with exit code 0.
click_client 232 184 75 25
expect_exit_zero

# So does the close box, at the right end of the title bar.
start_window
xdotool mousemove $((X + WIDTH - 12)) $((Y + 12)) click 1
expect_exit_zero
echo "the window converted through the dialog, showed the error box and ended with 0"
