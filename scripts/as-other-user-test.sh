#!/usr/bin/env bash
# The test scripts' ordinary user (scripts/as-other-user.sh) on builds that
# lie where that user cannot reach them, as a clone in root's home (mode
# 700) does: root must still run the built program as nobody, from where it
# lies, or say why it runs it as root.  Anyone else runs it as themselves.
#   as-other-user-test.sh ZELVO_CONVERT EXAMPLES_DIR
# Each case builds a home of its own in a temporary folder, with a copy of
# the program, and converts the sample collection with it.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

if [ "${1:-}" = --inside ]; then
  # One decision of the helper and one run:  --inside FLAG PROGRAM FOLDER
  # shellcheck source=scripts/as-other-user.sh
  . "$here/as-other-user.sh"
  other_user_choose
  flags=()
  [ -z "$2" ] || flags=("$2")
  other_user_reach "${flags[@]}" "$(dirname "$3")"
  echo "uid $other_uid"
  cd "$4"
  "${other_user[@]}" "$3" sample.alb
  exit
fi

convert=$(realpath -- "$1") examples=$(realpath -- "$2")
work=$(mktemp -d "${TMPDIR:-/tmp}/zelvo-other-user-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"

collection() {  # FOLDER: the sample collection, open to anyone
  mkdir -p "$1"
  cp "$examples"/sample.ndx "$examples"/sample.alb "$examples"/sample.sng "$1/"
  chmod 777 "$1"
  chmod 666 "$1"/sample.*
}
collection "$work/direct"
expected=$(cd "$work/direct" && "$convert" sample.alb)

root=
[ "$(id -u)" -ne 0 ] || root=1
private=
if [ -n "$root" ] && unshare --mount --propagation private true 2>/dev/null; then
  private=1
fi

failures=0 skipped=0 ran_as_other=0
fail() {
  echo "FAILED: $case_name: $*" >&2
  failures=$((failures + 1))
}

# NAME | HOME'S MODE | THE PROGRAM FOLDER'S MODE | THE PROGRAM'S MODE |
# MOUNTS OF ITS OWN | WHAT ROOT GETS: "other", or the note's words
cases=(
  "a build in a closed home|700|755|755|yes|other"
  "a build in a closed home, without mounts of its own|700|755|755|no|cannot pass through HOME, and this process has no mounts of its own"
  "a build whose program folder is closed|755|700|755|yes|cannot enter or read HOME/cl one/bin"
  "a build whose program nobody may read|755|755|711|yes|cannot read the program HOME/cl one/bin/zelvo-convert"
  "a build in an open home|755|755|755|no|other"
)
n=0
for row in "${cases[@]}"; do
  IFS='|' read -r case_name home_mode bin_mode program_mode own_mounts expect <<<"$row"
  n=$((n + 1))
  home="$work/home $n ü é"
  bin="$home/cl one/bin"
  mkdir -p "$bin" "$home/kept"
  echo "kept" >"$home/kept/file"
  cp "$convert" "$bin/zelvo-convert"
  chmod "$program_mode" "$bin/zelvo-convert"
  chmod "$bin_mode" "$bin"
  chmod "$home_mode" "$home"
  collection "$work/collection $n"

  launch=()
  flag=
  if [ "$own_mounts" = yes ]; then
    flag=--private-mounts
    if [ -n "$root" ]; then
      if [ -z "$private" ]; then
        echo "[  SKIPPED ] $case_name: no mount namespace may be made here (unshare --mount)"
        skipped=$((skipped + 1))
        continue
      fi
      launch=(unshare --mount --propagation private)
    fi
  fi
  status=0
  mkdir -p "$work/tmp"
  TMPDIR=$work/tmp "${launch[@]}" bash "$0" --inside "$flag" "$bin/zelvo-convert" "$work/collection $n" \
    >"$work/out" 2>"$work/err" || status=$?

  # Who ran it, and whether the helper said why.
  want_uid=$(id -u)
  want_note=
  if [ -n "$root" ]; then
    if [ "$expect" = other ]; then
      want_uid=$(getent passwd nobody | cut -d: -f3)
    else
      want_note="note: nobody $(printf '%s' "${expect//HOME/$home}")"
    fi
  fi
  [ "$status" -eq 0 ] || fail "exit status $status: $(cat "$work/err")"
  [ "$(head -n 1 "$work/out")" = "uid $want_uid" ] || fail "ran as $(head -n 1 "$work/out"), not uid $want_uid"
  [ "$(tail -n +2 "$work/out")" = "$expected" ] || fail "printed $(tail -n +2 "$work/out"), not $expected"
  for new in sample.dx sample.cd sample.sg; do
    cmp -s "$work/direct/$new" "$work/collection $n/$new" || fail "$new differs from the direct run's"
    [ "$(stat -c %u "$work/collection $n/$new")" = "$want_uid" ] || fail "$new is not uid $want_uid's"
  done
  if [ -n "$want_note" ]; then
    grep -qF -- "$want_note" "$work/err" || fail "no \"$want_note\" on standard error: $(cat "$work/err")"
  else
    [ ! -s "$work/err" ] || fail "standard error holds $(cat "$work/err")"
  fi
  [ -z "$(ls -A "$work/tmp")" ] || fail "the run left $(ls -A "$work/tmp") in its temporary folder"
  # What the run's mounts showed stays with the run.
  [ "$(stat -c %a "$home")" = "$home_mode" ] && [ -f "$home/kept/file" ] ||
    fail "the home is not as it was after the run"
  [ "$want_uid" = 0 ] || ran_as_other=$((ran_as_other + 1))
  echo "ok: $case_name (uid $want_uid${want_note:+, $want_note})"
done

[ "$failures" -eq 0 ] || exit 1
if [ -n "$root" ] && [ "$ran_as_other" -eq 0 ]; then
  echo "[  SKIPPED ] no case ran as nobody"
  exit 77
fi
echo "$((n - skipped)) cases passed, $skipped skipped"
