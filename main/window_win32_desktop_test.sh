#!/usr/bin/env bash
# The Windows window under Wine, driven from outside as a person drives it,
# on an X server of its own: xdotool clicks Browse, types a path into the
# system's dialog and presses Return.  While a long collection converts, the
# screen shows the whole window as before, but for the name and the status
# line; the new files of the sample collection must be those that the
# command writes.  A missing collection shows the error box, which Return
# dismisses; Exit and the close box end the program with exit code 0.
# Started with a file, as Explorer's "Open with" starts it, the window
# converts that file's collection at once and then shows what it shows
# after the same conversion through the dialog; --help, /?, --version and
# the usage errors print to the redirected streams without a window.
#   window_win32_desktop_test.sh ZELVO_CONVERTOR_EXE ZELVO_CONVERT_EXE MAKE_LONG_COLLECTION_EXE EXAMPLES_DIR
# Runs inside scripts/test-windows.sh, which prepares Wine (`wine` on PATH
# runs it as the test user, in a prefix of its own, framing its own windows).
# Exit status 77 (skipped) when no X server can start.
set -euo pipefail
convertor=$1 convert=$2 make_long=$3 examples=$4
# shellcheck source=testing/wine_desktop.sh
. "$(dirname "$0")/../testing/wine_desktop.sh"
for tool in xdotool import compare; do
  command -v "$tool" >/dev/null || skip_test "$tool is not installed; scripts/install-deps.sh installs it"
done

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
  local shots=${ZELVO_DESKTOP_FAILURES:-/tmp} when
  when=$(date +%s)
  mkdir -p "$shots" && import -window root "$work/screen.png" 2>/dev/null || true
  for shot in screen idle converting; do
    [ ! -f "$work/$shot.png" ] || cp "$work/$shot.png" "$shots/window-win32-$when-$shot.png" || true
  done
  show_logs "$work"
  exit 1
}


windows_named() {  # the ids of the visible windows with this title
  xdotool search --onlyvisible --name "^$1\$" 2>/dev/null || true
}
count_windows() { [ "$(windows_named "$1" | wc -l)" -eq "$2" ]; }

# The folders: where the program starts, the collection, and the same
# collection converted by the command.  Wine runs as the test user.
mkdir -p "$work/start" "$work/collection" "$work/expected" "$work/long" "$work/given"
cp "$examples"/sample.ndx "$examples"/sample.alb "$examples"/sample.sng "$work/collection/"
cp "$examples"/sample.ndx "$examples"/sample.alb "$examples"/sample.sng "$work/given/"
cp "$examples"/sample.ndx "$examples"/sample.alb "$examples"/sample.sng "$work/expected/"
chmod -R a+rwX "$work"
(cd "$work/expected" && timeout 60 wine "$convert" --quiet sample.alb </dev/null >"$work/convert.log" 2>&1) ||
  fail "the command did not convert the sample collection"
timeout 60 wine "$make_long" 'Z:'"${work//\//\\}"'\long' 65000 </dev/null >"$work/long.log" 2>&1 ||
  fail "no long collection"

native() {  # the path as Wine's programs name it: drive Z: is the root
  local path=$1
  printf 'Z:%s' "${path//\//\\}"
}

# Starts the window from the empty folder, with ARGS, and waits for it.
start_window() {  # ARGS...
  (cd "$work/start" && exec timeout 120 wine "$convertor" "$@" </dev/null >"$work/window.log" 2>&1) &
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

# The pixels of a control's box (x, y, width, height in the client area) in
# a screenshot, as a file of their own.
crop() {  # SHOT X Y WIDTH HEIGHT OUT
  convert "$1" -crop "$4x$5+$((client_x + $2))+$((client_y + $3))" +repage "$6"
}
differing_pixels() { compare -metric AE "$1" "$2" null: 2>&1 || true; }

# The screen once the window has drawn itself: two screenshots alike.
settled_screenshot() {  # OUT
  import -window root "$1"
  for _ in $(seq 50); do
    sleep 0.1
    import -window root "$work/again.png"
    [ "$(differing_pixels "$1" "$work/again.png")" = 0 ] && return 0
    mv "$work/again.png" "$1"
  done
  fail "the screen did not settle"
}

start_window
settled_screenshot "$work/idle.png"

# While a long collection converts, holding the message loop, the window
# shows whole where the dialog was: the labels, the buttons and the bar as
# before Browse, the status line and the name changed.  The conversion has
# no report to draw: it fails at the end of the song file, in its first
# pass, with the error box.
same=("8 64 305 33" "8 96 305 32" "232 28 75 21" "232 184 75 25" "8 128 305 17")
changed=("8 152 305 17" "88 28 121 21")  # Label4, Edit1
# How many pixels of the box at BOX differ between two screenshots.
box_differs() {  # BOX IDLE SHOT
  # shellcheck disable=SC2086  # BOX is four numbers
  crop "$2" $1 "$work/idle-box.png"
  # shellcheck disable=SC2086
  crop "$3" $1 "$work/shot-box.png"
  differing_pixels "$work/idle-box.png" "$work/shot-box.png"
}
# Whether the window, still converting (no error box yet), shows whole in
# SHOT: every box that does not change as before Browse, and the status line
# and the name already changed (the dialog may leave the screen before the
# window has drawn the new status).
shows_whole_while_converting() {  # SHOT
  import -window root "$1"
  count_windows "Zelvo Convertor" 1 || return 1
  local box
  for box in "${same[@]}"; do
    [ "$(box_differs "$box" "$work/idle.png" "$1")" = 0 ] || return 1
  done
  for box in "${changed[@]}"; do
    [ "$(box_differs "$box" "$work/idle.png" "$1")" != 0 ] || return 1
  done
}
browse_for "$(native "$work/long/music.alb")"
wait_for count_windows "Open" 0 || fail "the dialog stayed up"
# On a busy machine Wine may put the window on the screen a little after
# the dialog has gone; it must do so while the conversion still holds the
# message loop, before the error box that ends it.
sleep 0.3
for _ in $(seq 20); do
  shows_whole_while_converting "$work/converting.png" && break
  sleep 0.1
done
count_windows "Zelvo Convertor" 1 || echo "note: the long collection failed before the screenshot"
for box in "${same[@]}" "${changed[@]}"; do
  crop "$work/idle.png" $box "$work/idle-box.png"
  crop "$work/converting.png" $box "$work/converting-box.png"
  differ=$(differing_pixels "$work/idle-box.png" "$work/converting-box.png")
  if [[ " ${changed[*]} " == *" $box "* ]]; then
    [ "$differ" != 0 ] || fail "while converting, the box at $box shows as before Browse"
  else
    [ "$differ" = 0 ] || fail "while converting, the box at $box shows otherwise than before Browse"
  fi
done
# Its 65,000 songs take about 4 s on an idle machine, and more on a busy one.
wait_up_to 1200 count_windows "Zelvo Convertor" 2 || fail "no error box came up for the long collection"
xdotool key Return
wait_for count_windows "Zelvo Convertor" 1 || fail "the error box stayed up"

# A conversion through the real dialog.
browse_for "$(native "$work/collection/sample.alb")"
same_as_the_command() {  # FOLDER
  for ext in dx cd sg; do
    cmp -s "$1/sample.$ext" "$work/expected/sample.$ext" || return 1
  done
}
wait_for same_as_the_command "$work/collection" || fail "the window's new files differ from the command's"
count_windows "Open" 0 || fail "the dialog stayed up"
# What the window shows after it: "klaar", the name, the full bar.
settled_screenshot "$work/chosen.png"

# A collection that is not there: the error box, over the window, and
# nothing written; Return on its OK dismisses it.
browse_for "$(native "$work/collection/missing.alb")"
wait_for count_windows "Zelvo Convertor" 2 || fail "no error box came up"
box=$(windows_named "Zelvo Convertor" | grep -v "^$window\$")
eval "$(xdotool getwindowgeometry --shell "$box")"
[ "$WIDTH" -gt 100 ] && [ "$HEIGHT" -gt 60 ] || fail "the error box is $WIDTH x $HEIGHT"
compgen -G "$work/collection/missing.*" >/dev/null && fail "the failed conversion wrote files"
xdotool key Return
wait_for count_windows "Zelvo Convertor" 1 || fail "the error box stayed up"

# Exit ends the program with exit code 0.
click_client 232 184 75 25
expect_exit_zero

# So does the close box, at the right end of the title bar.
start_window
xdotool mousemove $((X + WIDTH - 12)) $((Y + 12)) click 1
expect_exit_zero

# Started with a file of a collection, as Explorer's "Open with" starts it
# (its full name as the one argument), the window converts the collection
# at once and shows the status line, the name and the bar as after the
# same conversion through the dialog.
start_window "$(native "$work/given/sample.alb")"
wait_for same_as_the_command "$work/given" || fail "the given file's new files differ from the command's"
count_windows "Open" 0 || fail "a dialog came up for the given file"
# The files are complete a moment before the window has drawn "klaar": on
# a busy machine that moment can outlast a settled screenshot.
box_as_chosen() {  # X Y WIDTH HEIGHT: the box on the screen now as after the dialog's conversion
  import -window root "$work/given.png"
  crop "$work/chosen.png" "$@" "$work/chosen-box.png"
  crop "$work/given.png" "$@" "$work/given-box.png"
  [ "$(differing_pixels "$work/chosen-box.png" "$work/given-box.png")" = 0 ]
}
for box in "8 152 305 17" "88 28 121 21" "8 128 305 17"; do  # Label4, Edit1, the bar
  # shellcheck disable=SC2086  # the box is four numbers
  wait_for box_as_chosen $box ||
    fail "started with the file, the box at $box shows otherwise than after the dialog's conversion"
done
click_client 232 184 75 25
expect_exit_zero

# The command line's texts go to the streams that the program was handed,
# with the exit status, and no window comes up.
# shellcheck disable=SC2034  # read by the cases' expected_err, through eval
usage='zelvo-convertor: [^
]+
Usage: zelvo-convertor \[FILE\]  \(--help for more\)'
while IFS='|' read -r status expected_out expected_err args; do
  eval "set -- $args"
  (cd "$work/start" && timeout 60 wine "$convertor" "$@" </dev/null >"$work/out.txt" 2>"$work/err.txt") &&
    got=0 || got=$?
  [ "$got" = "$status" ] || fail "zelvo-convertor $args ended with $got"
  out=$(tr -d '\r' <"$work/out.txt") err=$(tr -d '\r' <"$work/err.txt")
  [[ $out =~ ^${expected_out}$ ]] || fail "zelvo-convertor $args wrote to standard output: $out"
  eval "expected_err=\"$expected_err\""
  [[ $err =~ ^${expected_err}$ ]] || fail "zelvo-convertor $args wrote to standard error: $err"
  count_windows "Zelvo Convertor" 0 || fail "zelvo-convertor $args showed a window"
done <<'CASES'
0|Usage: zelvo-convertor \[FILE\].*zelvo-convert converts without one\..*Exit status:.*||--help
0|Usage: zelvo-convertor \[FILE\].*/\?.*||'/?'
0|zelvo-convertor [0-9]+\.[0-9]+\.[0-9]+||--version
2||$usage|a.alb b.alb
2||$usage|--bogus
2||$usage|-x music.alb
2||$usage|''
CASES
echo "the window converted through the dialog and from its argument, showed the error box, ended with 0, and printed its command line's texts"
