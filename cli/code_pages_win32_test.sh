#!/usr/bin/env bash
# zelvo-convert.exe under each code page that Wine takes from the Unix
# locale here (ja_JP 932, ru_RU 1251, fr_FR 1252): with café.alb beside
# cafe.alb, naming café converts café and leaves cafe alone, where the
# code page's "best fit" for é would make the name cafe.
#   code_pages_win32_test.sh ZELVO_CONVERT_EXE SAMPLE_DIR
# Runs under scripts/test-windows.sh (its prefix, its `wine`).
set -euo pipefail
convert=$1
samples=$2
command -v localedef >/dev/null || { echo "localedef is missing: install Debian's locales"; exit 1; }
tmp=$(mktemp -d "${TMPDIR:-/tmp}/zelvo-codepages.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
chmod 755 "$tmp"
mkdir "$tmp/locales"
failed=0
for entry in "ja_JP:CP932:コード" "ru_RU:CP866:кодов" "fr_FR:CP850:Page de code"; do
  IFS=: read -r locale oem word <<<"$entry"
  # localedef warns of what it leaves out, with status 1; the folder tells.
  localedef -i "$locale" -f UTF-8 "$tmp/locales/$locale.UTF-8" >/dev/null 2>&1 || true
  if [ ! -d "$tmp/locales/$locale.UTF-8" ]; then
    echo "$locale: localedef made no locale"; failed=1; continue
  fi
  folder=$tmp/$locale
  mkdir "$folder"
  for ext in ndx alb sng; do
    cp "$samples/sample.$ext" "$folder/café.$ext"
    head -c 110 "$samples/sample.$ext" > "$folder/cafe.$ext"  # another collection
  done
  chmod -R a+rwX "$folder"
  before=$(cat "$folder"/cafe.* | md5sum)
  run() { LOCPATH=$tmp/locales LANG=$locale.UTF-8 LC_ALL=$locale.UTF-8 timeout 60 wine "$@" </dev/null; }
  # That the locale took shows in what cmd says of its code page: in the
  # locale's language, in its OEM code page (932, 866, 850).
  page=$(run cmd /c chcp 2>/dev/null | iconv -f "$oem" -t UTF-8 2>/dev/null) || true
  if [[ "$page" != *"$word"* ]]; then
    echo "$locale: cmd says '$page' in $oem: the locale did not take"; failed=1
  fi
  native="Z:${folder//\//\\}\\café.alb"
  out=$(run "$convert" "$native" 2>"$tmp/err") || { echo "$locale: exit $?: $(cat "$tmp/err")"; failed=1; }
  if [ "$out" != "$native: klaar (4 albums, 9 songs)" ]; then
    echo "$locale: printed '$out'"; failed=1
  fi
  for ext in dx cd sg; do
    [ -s "$folder/café.$ext" ] || { echo "$locale: no café.$ext"; failed=1; }
    [ ! -e "$folder/cafe.$ext" ] || { echo "$locale: cafe.$ext was written"; failed=1; }
  done
  [ "$(cat "$folder"/cafe.* | md5sum)" = "$before" ] || { echo "$locale: cafe changed"; failed=1; }
  [ $failed -ne 0 ] || echo "$locale: café converted, cafe left alone"
done
exit $failed
