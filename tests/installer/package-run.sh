#!/usr/bin/env bash
# package-run.sh FOLDER VERSION: runs the Windows program from FOLDER (the unpacked zip or the
# installed folder) under Wine with nothing but what the folder holds (no DLL path, no Qt
# variables, no display) as a report script does: --version, --stats, --image and --report
# of a voltage file, each into a file and through a pipe as a script reads them, and checks
# what it printed and the PNG and PDF it wrote; then that a platform Qt cannot start is
# named and ends with 1. WINEPREFIX chooses the prefix (default: the cache's).
set -euo pipefail
dir=$(cd "$1" && pwd) version=$2
. "$(dirname "$0")/../../scripts/windows/wine-env.sh"
fail=0
bad() {
  echo "FAIL: $*" >&2
  fail=1
}
for name in $(compgen -e); do
  case "$name" in QT_* | WINEQT_* | WINEPATH | DISPLAY | WAYLAND_DISPLAY) unset "$name" ;; esac
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
wine_ready
# Started in the folder it lives in, as from Explorer, with the file in a folder of its own.
run() { (cd "$dir" && timeout 120 "$wine" "$dir/cycler-config.exe" "$@"); }
file="$work/Bat1_Dsch_05-03-2026_143005.txt"
printf '000000, 8.00,500\r\n001800, 7.00,500\r\n003600, 6.00,500\r\n' >"$file"
wfile=$(windows_path "$file")

run --version >"$work/version.txt" 2>"$work/err.txt" || bad "--version failed: $(cat "$work/err.txt")"
[ "$(tr -d '\r' <"$work/version.txt")" = "cycler-config $version" ] ||
  bad "--version into a file printed: $(cat "$work/version.txt")"
piped=$(run --version 2>&1 | cat) || true
grep -q "cycler-config $version" <<<"$piped" || bad "--version through a pipe printed: $piped"

run --plot "$wfile" --stats >"$work/stats.txt" 2>"$work/err.txt" ||
  bad "--stats failed: $(cat "$work/err.txt")"
# One hour at 500 mA from 8 V to 6 V: 500 mAh, 3.50 Wh.
grep -q $'^Bat1_Dsch_05-03-2026_143005.txt\t3\t3600\t8.00\t6.00\t6.00\t8.00\t500\t500\t3.50' \
  "$work/stats.txt" || bad "--stats printed: $(cat "$work/stats.txt")"

run --plot "$wfile" --image "$(windows_path "$work/out.png")" >"$work/err.txt" 2>&1 ||
  bad "--image failed: $(cat "$work/err.txt")"
file -b "$work/out.png" 2>/dev/null | grep -q '^PNG image data' ||
  bad "--image wrote no PNG: $(file -b "$work/out.png" 2>&1)"

run --plot "$wfile" --report "$(windows_path "$work/out.pdf")" >"$work/err.txt" 2>&1 ||
  bad "--report failed: $(cat "$work/err.txt")"
file -b "$work/out.pdf" 2>/dev/null | grep -q '^PDF document' ||
  bad "--report wrote no PDF: $(file -b "$work/out.pdf" 2>&1)"
text=$(pdftotext -layout "$work/out.pdf" - 2>/dev/null || true)
for words in "Battery Test Report" "cycler-config $version" "Bat1_Dsch_05-03-2026_143005.txt"; do
  grep -qF "$words" <<<"$text" || bad "the report does not read \"$words\""
done

# A platform the folder does not hold: its name and Qt's reason, exit 1, no image.
status=0
WINEQT_QPA_PLATFORM=nosuch run --plot "$wfile" --image "$(windows_path "$work/no.png")" \
  >"$work/err.txt" 2>&1 || status=$?
[ "$status" -eq 1 ] || bad "a platform Qt cannot start ended with $status, not 1"
grep -q 'cycler-config: Qt cannot start: ' "$work/err.txt" && grep -q '"nosuch"' "$work/err.txt" ||
  bad "a platform Qt cannot start printed: $(cat "$work/err.txt")"
[ ! -e "$work/no.png" ] || bad "an image was written without Qt"

[ "$fail" -eq 0 ] && echo "the program in $dir prints, reports and draws with what the folder holds"
exit "$fail"
