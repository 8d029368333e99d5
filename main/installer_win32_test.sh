#!/usr/bin/env bash
# The Windows installer under Wine, in a fresh prefix of its own: installed
# silently for all users and then for the user alone, each time the three
# programs, the Start-menu shortcut and the uninstall entry must be there,
# the window must come up through the shortcut and end with 0 on Exit, and
# the silent uninstall must leave the prefix's files and registry as they
# were before.
#   installer_win32_test.sh SETUP_EXE
# Runs inside scripts/test-windows.sh (`wine` on PATH runs Wine as the test
# user).  Exit status 77 (skipped) without the installer or an X server.
set -euo pipefail
setup=$1
. "$(dirname "$0")/../testing/wine_desktop.sh"
[ -f "$setup" ] || skip_test "no installer: makensis was missing when the build was configured; scripts/install-deps.sh installs nsis"
command -v xdotool >/dev/null || skip_test "xdotool is not installed; scripts/install-deps.sh installs it"

work=$(mktemp -d "${TMPDIR:-/tmp}/zelvo-installer-test.XXXXXX")
export WINEPREFIX=$work/prefix
# The fresh prefix belongs to the user that Wine runs as, the owner of HOME.
as_owner=()
owner=$(stat -c %u "$HOME")
if [ "$(id -u)" -eq 0 ] && [ "$owner" -ne 0 ]; then
  as_owner=(setpriv --reuid="$owner" --regid="$(stat -c %g "$HOME")" --clear-groups)
fi
cleanup() {
  if [ -d "$WINEPREFIX" ]; then
    timeout 30 "${as_owner[@]}" wineserver -k >/dev/null 2>&1 || true
    timeout 30 "${as_owner[@]}" wineserver -w >/dev/null 2>&1 || true
  fi
  stop_desktop
  rm -rf "$work"
}
trap cleanup EXIT
start_desktop

fail() {
  echo "FAILED: $*" >&2
  show_logs "$work"
  exit 1
}

# Each Wine command with a time limit and its output in a log, never in
# the test's own output: Wine's server and services outlive the command.
run_wine() {  # LOG COMMAND...
  local log=$work/$1.log
  shift
  timeout 120 wine "$@" </dev/null >>"$log" 2>&1
}

# Whether a process runs whose command line matches the pattern.
running() {
  local line
  for line in /proc/[0-9]*/cmdline; do
    tr '\0' ' ' 2>/dev/null <"$line" | grep -q -E -- "$1" && return 0
  done
  return 1
}
window_up() { [ -n "$(xdotool search --onlyvisible --name '^Zelvo Convertor$' 2>/dev/null)" ]; }
window_gone() { ! window_up && ! running 'Zelvo Convertor.zelvo-convertor\.exe'; }

# The uninstaller's copy of itself in the temporary folder.
uninstaller_gone() { ! running 'Temp.~nsu'; }


chmod 777 "$work"  # Wine writes its exports there
mkdir "$WINEPREFIX"
[ ${#as_owner[@]} -eq 0 ] || chown "$owner:$(stat -c %g "$HOME")" "$WINEPREFIX"
# Without the menu builder, which would copy the Start menu to the Linux
# desktop's, outside the prefix.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-};winemenubuilder.exe="
run_wine prefix wineboot -i || fail "no fresh prefix"
run_wine prefix reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f || fail "no registry"
drive_c=$WINEPREFIX/drive_c
user=$(ls "$drive_c/users" | grep -v -x -E 'Public|public' | head -n 1)

# What the prefix holds: its files, and its registry's keys and values as
# reg exports them, in order.
# Wine carries out the uninstaller's last wish, to remove its copy's
# folder and then the copy, in that order at the restart, which leaves an
# empty folder in the user's temporary folder; that is not counted.
snapshot() {
  (cd "$drive_c" && find . ! -path './users/*/Temp/~nsu*.tmp' | sort) >"$work/$1.files"
  : >"$work/$1.registry"
  local hive
  for hive in HKLM HKCU; do
    rm -f "$work/export.reg"
    run_wine export reg export "$hive\\Software" 'Z:'"${work//\//\\}"'\export.reg' /y ||
      fail "reg export $hive failed"
    # UTF-16 as reg writes it.  Wine keeps the system parameters that its
    # display driver sets at a program's start under a key of its own, and
    # lists the machine's network interfaces whenever its services get to
    # it, which on a busy machine can be after the first snapshot.
    iconv -f UTF-16 -t UTF-8 "$work/export.reg" | tr -d '\r' |
      awk '/^\[/ { own = index($0, "\\Software\\Wine\\Temporary System Parameters") > 0 ||
                    index($0, "\\Windows NT\\CurrentVersion\\NetworkCards") > 0 } !own' \
      >>"$work/$1.registry"
  done
}

# Waits until the silent uninstaller, which runs on from a copy of itself,
# has taken the installed folder away.
uninstall() {  # HIVE FOLDER
  local quiet
  quiet=$(timeout 60 wine reg query "$1\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\ZelvoConvertor" \
            /v QuietUninstallString 2>/dev/null </dev/null | tr -d '\r' |
          sed -n 's/.*QuietUninstallString *REG_SZ *//p')
  [ -n "$quiet" ] || fail "no uninstall entry in $1"
  eval "run_wine uninstall $quiet" || fail "the uninstaller failed: $quiet"
  wait_for uninstaller_gone || fail "the uninstaller did not end"
  [ ! -e "$2" ] || fail "the uninstaller left $2"
  # The copy that ran goes at the next start of Windows.
  run_wine uninstall wineboot -r || fail "no restart"
  ! find "$drive_c/users" -path '*/Temp/~nsu*.tmp/*' | grep -q . || fail "the uninstaller's copy is left"
}

# Open with: the window is offered for the collections' files, with the
# file as its one argument, and is the default program of none of them.
reg_value() {  # KEY [VALUE]: the value's data ("" for the key's default), or failure
  local args=(/ve)
  [ $# -lt 2 ] || args=(/v "$2")
  timeout 60 wine reg query "$1" "${args[@]}" 2>/dev/null </dev/null | tr -d '\r' |
    sed -n 's/^ *\((Default)\|'"${2:-(Default)}"'\) *REG_[A-Z_]* *//p' | grep -m1 '' || return 1
}
reg_key() { timeout 60 wine reg query "$1" </dev/null >/dev/null 2>&1; }
open_with_registered() {  # HIVE FOLDER
  local app="$1\\Software\\Classes\\Applications\\zelvo-convertor.exe" type command default
  local exe='C:'"${2#"$drive_c"}"
  exe=${exe//\//\\}\\zelvo-convertor.exe
  command=$(reg_value "$app\\shell\\open\\command") || fail "$mode: no open command in $app"
  [ "$command" = "\"$exe\" \"%1\"" ] || fail "$mode: the open command is $command"
  for type in .alb .ndx .sng; do
    reg_value "$app\\SupportedTypes" "$type" >/dev/null || fail "$mode: $type is not among the SupportedTypes"
    reg_key "$1\\Software\\Classes\\$type\\OpenWithList\\zelvo-convertor.exe" ||
      fail "$mode: the window is not in the OpenWithList of $type"
    default=$(reg_value "$1\\Software\\Classes\\$type") || default=
    [ -z "$default" ] || [ "$default" = "(value not set)" ] ||
      fail "$mode: the install made itself the default program of $type ($default)"
  done
}
open_with_gone() {  # HIVE
  local type
  ! reg_key "$1\\Software\\Classes\\Applications\\zelvo-convertor.exe" ||
    fail "$mode: the uninstaller left the window among the applications"
  for type in .alb .ndx .sng; do
    ! reg_key "$1\\Software\\Classes\\$type" || fail "$mode: the uninstaller left the key of $type"
  done
}

snapshot before
for mode in AllUsers CurrentUser; do
  if [ "$mode" = AllUsers ]; then
    hive=HKLM
    folder="$drive_c/Program Files/Zelvo Convertor"
    menu="$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs"
  else
    hive=HKCU
    folder="$drive_c/users/$user/AppData/Local/Programs/Zelvo Convertor"
    menu="$drive_c/users/$user/AppData/Roaming/Microsoft/Windows/Start Menu/Programs"
  fi
  run_wine install "$setup" /S "/$mode" || fail "the silent install ($mode) failed"
  for file in zelvo-convertor.exe zelvo-convert.exe zelvo-dump.exe uninstall.exe; do
    [ -f "$folder/$file" ] || fail "$mode: $file is not in $folder"
  done
  [ -f "$menu/Zelvo Convertor.lnk" ] || fail "$mode: no shortcut in $menu"
  open_with_registered "$hive" "$folder"
  echo "$mode: Open with registered after install"
  version=$(cd "$work" && timeout 60 wine "$folder/zelvo-convert.exe" --version </dev/null 2>&1 | tr -d '\r') ||
    fail "$mode: the installed command does not run"
  echo "$mode: $version"

  # The window, through its shortcut, as the Start menu starts it; Exit
  # ends it.
  run_wine window start /unix "$menu/Zelvo Convertor.lnk" || fail "$mode: the shortcut does not start"
  wait_for window_up || fail "$mode: the installed window did not come up"
  eval "$(xdotool getwindowgeometry --shell "$(xdotool search --onlyvisible --name '^Zelvo Convertor$')")"
  xdotool mousemove $((X + 4 + 232 + 37)) $((Y + 23 + 184 + 12)) click 1  # Exit
  wait_for window_gone || fail "$mode: the installed window did not end on Exit"

  uninstall "$hive" "$folder"
  [ ! -e "$menu/Zelvo Convertor.lnk" ] || fail "$mode: the uninstaller left the shortcut"
  open_with_gone "$hive"
  echo "$mode: Open with gone after uninstall"
  snapshot after
  diff "$work/before.files" "$work/after.files" >&2 || fail "$mode: the files differ from before the install"
  diff "$work/before.registry" "$work/after.registry" >&2 ||
    fail "$mode: the registry differs from before the install"
  echo "$mode: installed, ran and uninstalled without a trace"
done
