# shellcheck shell=bash
# The ordinary user that the test scripts run programs as, sourced by them.
# Root runs them as nobody: file permissions do not bind root, and Wine run
# by root opens read-only files for writing, which Windows never does for
# the people who run the programs.  Anyone else runs them as they are.
#
#   other_user_choose
#       decides, and exports the decision (ZELVO_OTHER_USER) to the scripts
#       that run beneath: sets other_user (the command prefix that runs a
#       command as that user; empty for this process's own user),
#       other_uid, other_gid and other_name.
#   other_user_inherit
#       the same, from the decision of the script above (this process's own
#       user when there was none).
#   other_user_reach [--private-mounts] PATH...
#       makes sure that the user may reach each PATH and read the programs
#       below it.  A build in root's home (mode 700) is out of nobody's
#       reach, and the test programs name one another by their places in
#       the build, so a copy elsewhere would not do: with --private-mounts,
#       which says that this process's mounts are its own (unshare
#       --mount), every folder in the way is covered, for this process
#       and its children alone, by a small tmpfs that lets everyone through
#       to the PATHs alone, each PATH shown as it is (a bind mount), so that
#       the user reaches them with their own permissions.  Where that
#       cannot be done, the decision falls back to this process's own user,
#       and the reason goes to standard error.

other_user_set() {  # UID GID NAME
  other_uid=$1 other_gid=$2 other_name=$3
  other_user=()
  if [ "$other_uid" -ne "$(id -u)" ]; then
    other_user=(setpriv --reuid="$other_uid" --regid="$other_gid" --clear-groups)
  fi
  ZELVO_OTHER_USER=$other_uid:$other_gid:$other_name
  export ZELVO_OTHER_USER
}

other_user_self() {
  other_user_set "$(id -u)" "$(id -g)" "$(id -un)"
}

other_user_choose() {
  if [ "$(id -u)" -ne 0 ]; then
    other_user_self
    return
  fi
  local entry
  entry=$(getent passwd nobody || true)
  if [ -z "$entry" ]; then
    echo "note: this machine has no user nobody; the programs run as root" >&2
    other_user_self
    return
  fi
  if ! command -v setpriv >/dev/null; then
    echo "note: setpriv is missing (util-linux); the programs run as root" >&2
    other_user_self
    return
  fi
  local uid gid
  uid=$(echo "$entry" | cut -d: -f3)
  gid=$(echo "$entry" | cut -d: -f4)
  other_user_set "$uid" "$gid" nobody
}

other_user_inherit() {
  if [ -z "${ZELVO_OTHER_USER:-}" ]; then
    other_user_self
    return
  fi
  local uid gid name
  IFS=: read -r uid gid name <<<"$ZELVO_OTHER_USER"
  other_user_set "$uid" "$gid" "$name"
}

# The first folder on the way to PATH (PATH itself among them) that the
# user may not pass through, or PATH itself when the user may not read it;
# nothing when the user reaches it.
other_user_blocked_on() {  # PATH
  local path=$1 at=
  local part
  local -a parts
  IFS=/ read -r -a parts <<<"${path#/}"
  for part in "${parts[@]}"; do
    [ -n "$part" ] || continue
    at=$at/$part
    if [ -d "$at" ] && ! "${other_user[@]}" test -x "$at"; then
      echo "$at"
      return
    fi
  done
  "${other_user[@]}" test -r "$path" || echo "$path"
}

# Covers folder BLOCKED with one that lets everyone through and shows only
# its entries CHILD..., each as it is.  On failure BLOCKED is left as it
# was.
other_user_open_way() {  # BLOCKED CHILD...
  local blocked=$1 keep child undo
  shift
  keep=$(mktemp -d "${TMPDIR:-/tmp}/zelvo-way.XXXXXX") || return 1
  case "$keep/" in
    "$blocked"/*) rmdir "$keep"; return 1 ;;
  esac
  for child; do
    if ! mkdir "$keep/$child" || ! mount --rbind "$blocked/$child" "$keep/$child"; then
      for undo; do umount -R "$keep/$undo" 2>/dev/null; done
      rm -rf --one-file-system "$keep"
      return 1
    fi
  done
  if ! mount -t tmpfs -o mode=0755,size=1m zelvo-way "$blocked"; then
    for child; do umount -R "$keep/$child"; done
    rm -rf --one-file-system "$keep"
    return 1
  fi
  for child; do
    if ! mkdir "$blocked/$child" || ! mount --move "$keep/$child" "$blocked/$child"; then
      umount -l "$blocked"
      for undo; do umount -R "$keep/$undo" 2>/dev/null; done
      rm -rf --one-file-system "$keep"
      return 1
    fi
    rmdir "$keep/$child"
  done
  rmdir "$keep"
}

# Opens the way to every PATH where the user may not pass, with PRIVATE
# ("" or 1) saying whether this process's mounts are its own; sets
# other_user_why when the user still cannot reach them.
other_user_open_ways() {  # PRIVATE PATH...
  local private=$1 path blocked rest
  shift
  for _ in 1 2 3 4 5 6 7 8; do
    # Each folder in the way, with the entries below it that lead on, one
    # a line.  A folder in the way is the first one on its path, so no
    # other lies below it.
    local -A ways=()
    for path; do
      blocked=$(other_user_blocked_on "$path")
      [ -n "$blocked" ] || continue
      if [ "$blocked" = "$path" ]; then
        other_user_why="$other_name cannot enter or read $path"
        return
      fi
      rest=${path#"$blocked"/}
      ways[$blocked]+=${rest%%/*}$'\n'
    done
    [ ${#ways[@]} -gt 0 ] || return 0
    if [ -z "$private" ] ||
       [ "$(readlink /proc/self/ns/mnt)" = "$(readlink "/proc/$PPID/ns/mnt" 2>/dev/null)" ]; then
      other_user_why="$other_name cannot pass through ${!ways[*]}, and this process has no mounts of its own to open a way with"
      return
    fi
    for blocked in "${!ways[@]}"; do
      local -a children=()
      mapfile -t children < <(printf '%s' "${ways[$blocked]}" | sort -u)
      if ! other_user_open_way "$blocked" "${children[@]}"; then
        other_user_why="no way through $blocked could be made for $other_name"
        return
      fi
    done
  done
  other_user_why="$other_name still cannot pass through the folders on the way to $*"
}

other_user_reach() {
  local private='' path found
  if [ "${1:-}" = --private-mounts ]; then
    private=1
    shift
  fi
  [ ${#other_user[@]} -gt 0 ] || return 0
  local -a paths=()
  for path; do
    paths+=("$(realpath -m -- "$path")")
  done
  other_user_why=
  other_user_open_ways "$private" "${paths[@]}"
  if [ -z "$other_user_why" ]; then
    for path in "${paths[@]}"; do
      [ -d "$path" ] || continue
      found=$("${other_user[@]}" find "$path" -type f -perm -u=x ! -readable -print -quit 2>/dev/null || true)
      if [ -n "$found" ]; then
        other_user_why="$other_name cannot read the program $found"
        break
      fi
    done
  fi
  # This process's folder as it is seen now.
  cd "$PWD" 2>/dev/null || true
  [ -n "$other_user_why" ] || return 0
  echo "note: $other_user_why; the programs run as $(id -un) instead" >&2
  other_user_self
}
