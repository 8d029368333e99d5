#!/usr/bin/env bash
# The Windows installer under Wine, in a fresh prefix of its own, for one
# scope (AllUsers or CurrentUser; CTest runs the two at once):
#   installer_win32_test.sh SETUP_EXE OLDER_SETUP_EXE VERSION OLDER_VERSION STAGE MODE
# STAGE is the folder the zip was made of (windows_stage.cmake).
# Silently installed (for CurrentUser: an older version first, then this one
# over it without naming the scope, which must keep it), the test checks
# the installed files, the uninstall entry, the shortcuts and their start
# folder, the folder in that scope's PATH, and zelvo-convert run by name
# from a new console; then, with the window started through its shortcut,
# the installer and the uninstaller must refuse with 2 and change nothing;
# after Exit, with the PATH rewritten to hold our folder twice among other
# entries, the uninstaller must leave the prefix's files and registry, PATH
# included, as they were before, and nothing in the temporary folders.
# Runs inside scripts/test-windows.sh (`wine` on PATH runs Wine as the test
# user).  Then, in each scope, an install into the folder that /D= names and
# its uninstall, and a PATH too long to take the folder whole, left alone by
# both.  Exit status 77 (skipped) without the installer or an X server.
set -euo pipefail
setup=$1 older_setup=$2 version=$3 older_version=$4 stage=$5 mode=$6
# shellcheck source=testing/wine_desktop.sh
. "$(dirname "$0")/../testing/wine_desktop.sh"
[ -f "$setup" ] || skip_test "no installer: makensis was missing when the build was configured; scripts/install-deps.sh installs nsis"
command -v xdotool >/dev/null || skip_test "xdotool is not installed; scripts/install-deps.sh installs it"

work=$(mktemp -d "${TMPDIR:-/tmp}/zelvo-installer-test.XXXXXX")
export WINEPREFIX=$work/prefix
# The fresh prefix belongs to the user that Wine runs as, whom
# scripts/test-windows.sh chose.
# shellcheck source=scripts/as-other-user.sh
. "$(dirname "$0")/../scripts/as-other-user.sh"
other_user_inherit
cleanup() {
  if [ -d "$WINEPREFIX" ]; then
    timeout 30 "${other_user[@]}" wineserver -k >/dev/null 2>&1 || true
    timeout 30 "${other_user[@]}" wineserver -w >/dev/null 2>&1 || true
  fi
  stop_desktop
  rm -rf "$work"
}
trap cleanup EXIT
start_desktop

fail() {
  echo "FAILED ($mode): $*" >&2
  show_logs "$work"
  exit 1
}

# On a busy machine Wine now and then fails to start a program at all
# ("Application could not be started, or no application associated with the
# specified file"): a failure of Wine's, not of the program, so such a start
# is made once more.  Both streams are appended to the file; the status is
# the program's.
wine_started() {  # SECONDS FILE COMMAND...
  local limit=$1 file=$2 status=0 before
  shift 2
  before=$(stat -c %s "$file" 2>/dev/null || echo 0)
  timeout "$limit" wine "$@" </dev/null >>"$file" 2>&1 || status=$?
  if [ "$status" -ne 0 ] &&
     tail -c +$((before + 1)) "$file" | grep -q "Application could not be started"; then
    status=0
    timeout "$limit" wine "$@" </dev/null >>"$file" 2>&1 || status=$?
  fi
  return "$status"
}

# Each Wine command with a time limit and its output in a log, never in
# the test's own output: Wine's server and services outlive the command.
run_wine() {  # LOG COMMAND...
  local log=$work/$1.log
  shift
  wine_started 120 "$log" "$@"
}

# What reg query shows of a key (both streams), and its status.
reg_query() {  # ARGUMENTS...
  local out status=0
  out=$(mktemp "$work/reg-query.XXXXXX")
  wine_started 60 "$out" reg query "$@" || status=$?
  cat "$out"
  rm -f "$out"
  return "$status"
}

# Whether a process of this prefix runs whose command line matches the
# pattern (the other scope's test runs at the same time in a prefix of its
# own).
running() {
  local process
  for process in /proc/[0-9]*; do
    tr '\0' ' ' 2>/dev/null <"$process/cmdline" | grep -q -E -- "$1" || continue
    tr '\0' '\n' 2>/dev/null <"$process/environ" | grep -q -x -F "WINEPREFIX=$WINEPREFIX" && return 0
  done
  return 1
}
window_up() { [ -n "$(xdotool search --onlyvisible --name '^Zelvo Convertor$' 2>/dev/null)" ]; }
window_gone() { ! window_up && ! running 'Zelvo Convertor.zelvo-convertor\.exe'; }
gone() { [ ! -e "$1" ]; }

chmod 777 "$work"  # Wine writes its exports there
mkdir "$WINEPREFIX"
[ ${#other_user[@]} -eq 0 ] || chown "$other_uid:$other_gid" "$WINEPREFIX"
# Without the menu builder, which would copy the Start menu to the Linux
# desktop's, outside the prefix.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-};winemenubuilder.exe="
run_wine prefix wineboot -i || fail "no fresh prefix"
run_wine prefix reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f || fail "no registry"
drive_c=$WINEPREFIX/drive_c
user=$(find "$drive_c/users" -mindepth 1 -maxdepth 1 -printf '%f\n' | grep -v -x -E 'Public|public' | sort | head -n 1)

uninstall_key='Software\Microsoft\Windows\CurrentVersion\Uninstall\ZelvoConvertor'
if [ "$mode" = AllUsers ]; then
  hive=HKLM
  other_hive=HKCU
  folder="$drive_c/Program Files/Zelvo Convertor"
  windows_folder='C:\Program Files\Zelvo Convertor'
  menu="$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs"
  environment='HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\Environment'
  start_folder='%USERPROFILE%\Documents'
else
  hive=HKCU
  other_hive=HKLM
  folder="$drive_c/users/$user/AppData/Local/Programs/Zelvo Convertor"
  windows_folder="C:\\users\\$user\\AppData\\Local\\Programs\\Zelvo Convertor"
  menu="$drive_c/users/$user/AppData/Roaming/Microsoft/Windows/Start Menu/Programs"
  environment='HKCU\Environment'
  start_folder="C:\\users\\$user\\Documents"
fi

# A value as reg query shows it, or nothing where there is none.
reg_value() {  # KEY NAME
  reg_query "$1" /v "$2" | tr -d '\r' |
    sed -n "s/^ *$2 *REG_[A-Z_]* *//p" || true
}
path_value() { reg_value "$environment" Path; }
set_path() { run_wine path reg add "$environment" /v Path /t REG_EXPAND_SZ /d "$1" /f || fail "PATH not set"; }

# What the prefix holds: its files, and its registry's software keys and
# both environments as reg exports them, in order.
snapshot() {
  (cd "$drive_c" && find . | sort) >"$work/$1.files"
  : >"$work/$1.registry"
  local key
  for key in 'HKLM\Software' 'HKCU\Software' 'HKCU\Environment' \
             'HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\Environment'; do
    rm -f "$work/export.reg"
    run_wine export reg export "$key" 'Z:'"${work//\//\\}"'\export.reg' /y ||
      fail "reg export $key failed"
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
same_as() {  # SNAPSHOT: the prefix now is as it was then
  snapshot now
  diff "$work/$1.files" "$work/now.files" >&2 || fail "$2: the files differ from $1"
  diff "$work/$1.registry" "$work/now.registry" >&2 || fail "$2: the registry differs from $1"
}

# The working folder of a shortcut (MS-SHLLINK: the header, the item list
# and the link information, then the strings, WORKING_DIR third).
start_folder_of() {
  python3 - "$1" <<'EOF'
import struct, sys
data = open(sys.argv[1], "rb").read()
flags = struct.unpack_from("<I", data, 0x14)[0]
at = 0x4C
if flags & 0x1:
    at += 2 + struct.unpack_from("<H", data, at)[0]
if flags & 0x2:
    at += struct.unpack_from("<I", data, at)[0]
unicode = flags & 0x80
for bit in (0x4, 0x8, 0x10):
    if flags & bit:
        count = struct.unpack_from("<H", data, at)[0]
        size = count * (2 if unicode else 1)
        text = data[at + 2:at + 2 + size].decode("utf-16-le" if unicode else "mbcs")
        at += 2 + size
        if bit == 0x10:
            print(text.rstrip("\0"))
EOF
}

# Open with: the window is offered for the collections' files, with the
# file as its one argument, and is the default program of none of them.
reg_key() { reg_query "$1" >/dev/null; }
reg_has_value() { reg_query "$1" /v "$2" >/dev/null; }
reg_default() {  # KEY: its default value as reg query shows it, or nothing
  reg_query "$1" /ve | tr -d '\r' |
    sed -n 's/^ *(Default) *REG_[A-Z_]* *//p' || true
}
open_with_registered() {  # HIVE
  local app="$1\\Software\\Classes\\Applications\\zelvo-convertor.exe" type command default
  command=$(reg_default "$app\\shell\\open\\command")
  [ "$command" = "\"$windows_folder\\zelvo-convertor.exe\" \"%1\"" ] ||
    fail "$mode: the open command is '$command'"
  for type in .alb .ndx .sng; do
    reg_has_value "$app\\SupportedTypes" "$type" || fail "$mode: $type is not among the SupportedTypes"
    reg_key "$1\\Software\\Classes\\$type\\OpenWithList\\zelvo-convertor.exe" ||
      fail "$mode: the window is not in the OpenWithList of $type"
    default=$(reg_default "$1\\Software\\Classes\\$type")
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
path_before=$(path_value)
if [ "$mode" = CurrentUser ]; then
  # An older version for the user alone, then this one over it, silently
  # and naming no scope: a user with the rights for all users keeps the
  # user's install, and one entry.
  run_wine install "$older_setup" /S /CurrentUser || fail "the older version did not install"
  [ "$(reg_value "$hive\\$uninstall_key" DisplayVersion)" = "$older_version" ] ||
    fail "the older version's entry is missing"
  run_wine install "$setup" /S || fail "the upgrade failed"
else
  run_wine install "$setup" /S /AllUsers || fail "the silent install failed"
fi

# What is installed, exactly: the zip's files, byte for byte (the programs
# stripped once, for both), and the uninstaller.
(cd "$folder" && find . -type f | sort) >"$work/installed.list"
printf '%s\n' ./LICENSE.txt ./README.txt ./THIRD-PARTY-NOTICES.txt ./examples/sample.alb \
  ./examples/sample.ndx ./examples/sample.sng ./uninstall.exe ./zelvo-convert.exe \
  ./zelvo-convertor.exe ./zelvo-dump.exe >"$work/expected.list"
diff "$work/expected.list" "$work/installed.list" >&2 || fail "$folder holds other files"
while read -r file; do
  [ "$file" = ./uninstall.exe ] || cmp -s "$stage/$file" "$folder/$file" || fail "the installed $file is not the zip's"
done <"$work/expected.list"
head -n 1 "$folder/README.txt" | grep -q -x "Zelvo Convertor $version for Windows"$'\r' ||
  fail "README.txt is not the README for Windows users"
for shortcut in "Zelvo Convertor.lnk" "Zelvo Convertor README.lnk"; do
  [ -f "$menu/$shortcut" ] || fail "no $shortcut in $menu"
done
got=$(start_folder_of "$menu/Zelvo Convertor.lnk")
[ "$got" = "$start_folder" ] || fail "the shortcut starts in '$got', not in '$start_folder'"
[ -d "$drive_c/users/$user/Documents" ] || fail "the user has no Documents folder"

# One entry, in the scope's hive, with what Apps & Features shows.
entry="$hive\\$uninstall_key"
[ -z "$(reg_value "$other_hive\\$uninstall_key" DisplayName)" ] || fail "an entry in $other_hive too"
for pair in "DisplayName=Zelvo Convertor" "DisplayVersion=$version" \
            "Publisher=Zelvo Convertor developers" "URLInfoAbout=https://zelvo.example.org/" \
            "InstallLocation=$windows_folder" "NoModify=0x1" "NoRepair=0x1"; do
  got=$(reg_value "$entry" "${pair%%=*}")
  [ "$got" = "${pair#*=}" ] || fail "${pair%%=*} is '$got', not '${pair#*=}'"
done
size_kb=$(( $(reg_value "$entry" EstimatedSize) ))
bytes=$(find "$folder" -type f -printf '%s\n' | awk '{ n += $1 } END { print n }')
[ $(( bytes / 1024 - size_kb )) -le 1 ] && [ $(( size_kb - bytes / 1024 )) -le 1 ] ||
  fail "EstimatedSize is $size_kb KB for $bytes bytes"

# Our folder once at the end of the scope's PATH, and a new console finds
# the command by its name.
if [ -n "$path_before" ]; then
  expected_path="$path_before;$windows_folder"
else
  expected_path=$windows_folder
fi
[ "$(path_value)" = "$expected_path" ] || fail "PATH is '$(path_value)', not '$expected_path'"
got=$(cd "$work" && timeout 60 wine cmd /c 'zelvo-convert --version' </dev/null 2>&1 | tr -d '\r') ||
  fail "zelvo-convert does not run by name from a new console: $got"
[ "$got" = "zelvo-convert $version" ] || fail "zelvo-convert by name says '$got'"
echo "$mode: installed; PATH: $(path_value)"
open_with_registered "$hive"

# The window, through its shortcut, as the Start menu starts it: while it
# runs, neither the installer nor the uninstaller changes anything.
snapshot installed
run_wine window start /unix "$menu/Zelvo Convertor.lnk" || fail "the shortcut does not start"
wait_for window_up || fail "the installed window did not come up"
quiet=$(reg_value "$entry" QuietUninstallString)
[ -n "$quiet" ] || fail "no QuietUninstallString"
status=0
run_wine refused "$setup" /S || status=$?
[ "$status" -eq 2 ] || fail "the installer ended with $status while the window ran, not 2"
status=0
eval "run_wine refused $quiet" || status=$?
[ "$status" -eq 2 ] || fail "the uninstaller ended with $status while the window ran, not 2"
window_up || fail "the window went"
same_as installed "refused while the window ran"
eval "$(xdotool getwindowgeometry --shell "$(xdotool search --onlyvisible --name '^Zelvo Convertor$')")"
xdotool mousemove $((X + 4 + 232 + 37)) $((Y + 23 + 184 + 12)) click 1  # Exit
wait_for window_gone || fail "the installed window did not end on Exit"

# Our folder twice, in another case and with a final \, among the other
# entries; the uninstaller takes out both and nothing else.
if [ -n "$path_before" ]; then
  set_path "${path_before%%;*};$windows_folder;${path_before#*;};${windows_folder^^}\\"
else
  set_path "$windows_folder;${windows_folder,,}\\"
fi
eval "run_wine uninstall $quiet" || fail "the uninstaller failed: $quiet"
# The folder goes once the uninstaller has ended.
wait_for gone "$folder" || fail "the uninstaller left $folder: $(ls -A "$folder")"
wait_for eval '! running "cmd\.exe"' || fail "the console that removes the uninstaller did not end"
[ "$(path_value)" = "$path_before" ] || fail "PATH is '$(path_value)', not '$path_before' as before"
open_with_gone "$hive"
same_as before "uninstalled"
echo "$mode: installed, refused while the window ran, uninstalled without a trace"

# /D= chooses the folder in this scope too, typed as the README shows it:
# last, unquoted, a space in the name (cmd hands the line on as it stands).
# The folder above it, which the install made, goes with the uninstall.
chosen_windows='C:\Tools Of Mine\Zelvo Convertor'
chosen="$drive_c/Tools Of Mine/Zelvo Convertor"
setup_windows=$(timeout 60 wine winepath -w "$setup" 2>/dev/null </dev/null | tr -d '\r')
run_wine chosen cmd /c "$setup_windows /S /$mode /D=$chosen_windows" ||
  fail "the install into a chosen folder failed"
wait_for eval '! running "setup\.exe"' || fail "the install into a chosen folder did not end"
[ -f "$chosen/zelvo-convert.exe" ] || fail "/D=$chosen_windows was not where it installed"
[ ! -e "$folder" ] || fail "/D= was ignored: it installed into $folder"
got=$(reg_value "$entry" InstallLocation)
[ "$got" = "$chosen_windows" ] || fail "InstallLocation is '$got', not '$chosen_windows'"
[ "$(path_value)" = "${path_before:+$path_before;}$chosen_windows" ] ||
  fail "PATH is '$(path_value)' after an install into $chosen_windows"
eval "run_wine uninstall $(reg_value "$entry" QuietUninstallString)" ||
  fail "the uninstaller of the chosen folder failed"
wait_for gone "$drive_c/Tools Of Mine" || fail "the uninstaller left $drive_c/Tools Of Mine"
[ "$(path_value)" = "$path_before" ] || fail "PATH is '$(path_value)', not '$path_before' as before"
echo "$mode: installed into the folder /D= chose, and uninstalled"

# The longest PATH that takes the folder, and one more: the uninstaller must
# be able to read back whole what the installer wrote (NSIS's strings hold
# 1023 characters, and one of that length may have been cut), so the second
# is left as it is, by the install and the uninstall: never a cut entry.
limit=1022  # NSIS_MAX_STRLEN - 2, as the scripts have it
# What was there stays first: Wine finds its own programs through the PATH
# for all users.
for total in $((limit - 1)) "$limit"; do
  long_path="${path_before:+$path_before;}C:\\"
  long_path+=$(head -c $((total - ${#windows_folder} - 1 - ${#long_path})) /dev/zero | tr '\0' p)
  set_path "$long_path"
  run_wine long "$setup" /S "/$mode" || fail "the install with a PATH of ${#long_path} failed"
  [ -f "$folder/zelvo-convert.exe" ] || fail "nothing installed with a PATH of ${#long_path}"
  if [ "$total" -lt "$limit" ]; then
    [ "$(path_value)" = "$long_path;$windows_folder" ] ||
      fail "a PATH of ${#long_path} did not take the folder: '$(path_value)'"
  else
    [ "$(path_value)" = "$long_path" ] || fail "a PATH of ${#long_path} became '$(path_value)'"
    [ "$(reg_value "$entry" AddedToPath)" = 0x0 ] || fail "AddedToPath is not 0 with PATH left alone"
  fi
  eval "run_wine uninstall $(reg_value "$entry" QuietUninstallString)" ||
    fail "the uninstaller failed after a PATH of ${#long_path}"
  wait_for gone "$folder" || fail "the uninstaller left $folder"
  [ "$(path_value)" = "$long_path" ] || fail "the uninstall left PATH '$(path_value)'"
  echo "$mode: a PATH of ${#long_path} characters, $( [ "$total" -lt "$limit" ] && echo "given the folder and back" || echo "left as it was")"
done
