#!/usr/bin/env bash
# Builds the Debian package from the build tree and checks what it says it needs.
set -euo pipefail
build=$1
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 ||
  { cat "$out/cpack.log"; exit 1; }
deb=$(ls "$out"/cycler-config_*.deb)
dpkg-deb --info "$deb" >"$out/info"
depends=$(sed -n 's/^ Depends: //p' "$out/info")
echo "Depends: $depends"
# Worked out from the binaries: the Qt libraries they link, and the fonts added by hand.
for lib in libqt6core6 libqt6gui6 libqt6widgets6 libqt6serialport6 libc6 fonts-liberation; do
  grep -q "$lib" <<<"$depends" || { echo "missing dependency: $lib"; exit 1; }
done
dpkg-deb --contents "$deb" >"$out/contents"
grep -q "./usr/bin/cycler-config$" "$out/contents" || { echo "no program"; exit 1; }
grep -q "./usr/share/applications/.*\.desktop$" "$out/contents" || { echo "no desktop entry"; exit 1; }
