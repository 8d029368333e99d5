# shellcheck shell=bash
# The Wine prefix of a script that runs Windows programs under Wine, sourced
# by scripts/test-windows.sh and scripts/bench-windows.sh.  Each run has a
# prefix of its own in a temporary folder; its server and services are
# started before any program whose output is read, because Wine's helper
# processes outlive the program that started them and inherit its streams.
#
# The caller sets, before calling the functions below:
#   tmp      this run's folder, with $tmp/home/tmp made, writable by Wine's user
#   prefix   $tmp/home/prefix, not made yet
#   as_user  the command that runs Wine as its user (an empty array: as this one)
#
#   wine_prefix_environment        exports Wine's home, prefix and temporary
#                                  folder, headless and silent
#   wine_step SECONDS WHAT CMD...  runs a Wine command under a time limit,
#                                  showing its output only when it fails
#   wine_prefix_start [ENV...]     creates the prefix and starts its persistent
#                                  server, then Wine's services under ENV
#                                  (env DISPLAY=:5, say)
#   wine_prefix_stop               ends this prefix's server, and only its own
# shellcheck disable=SC2154  # tmp, prefix and as_user are the caller's

wine=$(command -v wine) || { echo "wine is missing: run scripts/install-deps.sh" >&2; exit 1; }
wineserver=$(command -v wineserver) || { echo "wineserver is missing: run scripts/install-deps.sh" >&2; exit 1; }

# Each Wine call has a time limit: a Windows program that waits on something
# that never comes (a window without an X server, say) hangs silently.
boot_seconds=120      # creating the prefix
server_seconds=30     # starting or stopping the server

wine_prefix_environment() {
  export HOME=$tmp/home
  export WINEPREFIX=$prefix
  export TMPDIR=$tmp/home/tmp  # where the server keeps its socket
  export WINEDEBUG=-all
  # Wine takes the ANSI code page from the Unix locale: 1252 under C.UTF-8,
  # the code page the tests are written for (cli/code_pages_win32_test.sh
  # tries others).
  export LANG=C.UTF-8
  unset LC_ALL LC_CTYPE
  export WINEDLLOVERRIDES='mscoree,mshtml='  # no Mono or Gecko to install
  unset DISPLAY WAYLAND_DISPLAY XDG_RUNTIME_DIR
}

wine_step() {
  local seconds=$1 what=$2
  shift 2
  if ! timeout --foreground --kill-after=10 "$seconds" "${as_user[@]}" "$@" </dev/null >"$tmp/step.log" 2>&1; then
    echo "Wine: $what failed (or took longer than $seconds s):" >&2
    cat "$tmp/step.log" >&2
    exit 1
  fi
}

wine_prefix_start() {
  wine_step "$boot_seconds" "creating the prefix" "$wine" wineboot -i
  wine_step "$server_seconds" "waiting for the first server to end" "$wineserver" -w
  wine_step "$server_seconds" "starting the persistent server" "$wineserver" -p
  wine_step "$boot_seconds" "starting Wine's services" "$@" "$wine" wineboot
}

wine_prefix_stop() {
  [ -d "$prefix" ] || return 0
  WINEPREFIX=$prefix timeout "$server_seconds" "${as_user[@]}" "$wineserver" -k >/dev/null 2>&1 || true
  WINEPREFIX=$prefix timeout "$server_seconds" "${as_user[@]}" "$wineserver" -w >/dev/null 2>&1 || true
}
