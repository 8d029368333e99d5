#!/bin/sh
# Each program is hardened as Debian builds its packages: position
# independent, stack protected, checked buffer functions, read-only
# relocations bound at start-up (hardening-check of devscripts).  Control-
# flow marks are not asked for: Debian 12's start files carry none.
#   hardening_test.sh PROGRAM...
if ! command -v hardening-check >/dev/null 2>&1; then
  echo "SKIP: hardening-check (devscripts) is not installed"
  exit 77
fi
exec hardening-check --nocfprotection "$@"
