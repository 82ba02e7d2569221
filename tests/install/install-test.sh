#!/usr/bin/env bash
# Installs the build into a temporary root: exactly the expected files, and the installed
# program answers its command line without a display.
set -euo pipefail
build=$1 version=$2 expected=$3
dest=$(mktemp -d)
trap 'rm -rf "$dest"' EXIT
DESTDIR="$dest/root" cmake --install "$build" --prefix /usr >/dev/null
(cd "$dest/root" && find . ! -type d | sed 's|^\.||' | LC_ALL=C sort) >"$dest/installed"
LC_ALL=C sort "$expected" | diff -u - "$dest/installed"

bin="$dest/root/usr/bin/cycler-config"
env -u DISPLAY -u WAYLAND_DISPLAY "$bin" --version >"$dest/out"
[ "$(cat "$dest/out")" = "cycler-config $version" ] || { echo "--version: $(cat "$dest/out")"; exit 1; }
# Into a file, not a pipe: grep -q stops reading at its match, and the program, cut off,
# would fail the pipe.
env -u DISPLAY "$bin" --help >"$dest/help"
grep -q -- "--version" "$dest/help" || { echo "--help lacks --version"; exit 1; }
rc=0
env -u DISPLAY "$bin" --frobnicate 2>"$dest/err" >/dev/null || rc=$?
[ "$rc" -eq 2 ] || { echo "unknown option: exit status $rc"; exit 1; }
[ "$(wc -l <"$dest/err")" -eq 1 ] || { echo "unknown option: not one line:"; cat "$dest/err"; exit 1; }
"$dest/root/usr/bin/cycler-sim" --help >"$dest/help"
grep -q -- "--link" "$dest/help" || { echo "cycler-sim --help"; exit 1; }
echo "installed $(wc -l <"$dest/installed") files; --version, --help and a bad option answer"
