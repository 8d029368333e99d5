#!/usr/bin/env bash
# Each Windows program says what it is, as Explorer and the loader read it:
#   windows_resources_test.sh VERSION LEGAL_COPYRIGHT PROGRAM.exe...
# Read back with wrestool: the project's icon, version information (product,
# file version, description, copyright, the file's own name) and a manifest
# that runs it as its user (asInvoker), on Windows 7 to 11, with long paths
# and aware of each monitor's DPI.
set -euo pipefail
version=$1 copyright=$2
shift 2
command -v wrestool >/dev/null || { echo "wrestool is missing: scripts/install-deps.sh installs icoutils" >&2; exit 77; }

fail() { echo "FAILED: $*" >&2; exit 1; }

for program in "$@"; do
  name=$(basename "$program" .exe)
  listing=$(wrestool -l "$program") || fail "$program: wrestool cannot read it"
  grep -q -- "--type=14 --name='MAINICON'" <<<"$listing" || fail "$name.exe has no icon"
  # The version's strings, key and value on lines of their own.
  strings=$(wrestool -x --raw --type=16 "$program" | iconv -f UTF-16LE -t UTF-8 -c |
            tr -c '[:print:]' '\n' | grep -v '^.\?$')
  value() { grep -A1 -x "$1" <<<"$strings" | sed -n 2p; }
  for pair in "ProductName=Zelvo Convertor" "FileVersion=$version" "ProductVersion=$version" \
              "LegalCopyright=$copyright" "OriginalFilename=$name.exe" "InternalName=$name"; do
    got=$(value "${pair%%=*}")
    [ "$got" = "${pair#*=}" ] || fail "$name.exe: ${pair%%=*} is '$got', not '${pair#*=}'"
  done
  [ -n "$(value FileDescription)" ] || fail "$name.exe has no description"
  manifest=$(wrestool -x --raw --type=24 --name=1 "$program" | tr -d '\r')
  [ -n "$manifest" ] || fail "$name.exe has no manifest"
  for needed in 'requestedExecutionLevel level="asInvoker"' \
                '{35138b9a-5d96-4fbd-8e2d-a2440225f93a}' '{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}' \
                '{1f676c76-80e1-4239-95bb-83d0f6d0da78}' '{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}' \
                '>true</longPathAware>' '>PerMonitorV2, PerMonitor</dpiAwareness>' \
                '>true/pm</dpiAware>' "name=\"ZelvoConvertor.$name\" version=\"$version.0\""; do
    grep -q -F -- "$needed" <<<"$manifest" || fail "$name.exe: the manifest lacks $needed"
  done
  # Well-formed, as the loader wants it: a program with a broken manifest
  # does not start at all.
  python3 -c 'import sys, xml.dom.minidom; xml.dom.minidom.parseString(sys.stdin.buffer.read())' \
    <<<"$manifest" || fail "$name.exe: the manifest is no well-formed XML"
  echo "$name.exe: $(value FileDescription) $version, with its icon and manifest"
done
