#!/usr/bin/env bash
# Builds the Debian package from the build tree, checks what it says it needs and holds, and
# runs lintian on it.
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
# What Debian's policy asks of a package: a copyright file, a changelog, compressed man pages.
for file in usr/share/doc/cycler-config/copyright usr/share/doc/cycler-config/changelog.gz \
  usr/share/man/man1/cycler-config.1.gz usr/share/man/man1/cycler-sim.1.gz; do
  grep -q "\./$file$" "$out/contents" || { echo "no $file"; exit 1; }
done
# Lintian's errors fail it; its warnings and notes are shown.
rc=0
lintian --fail-on error --tag-display-limit 0 "$deb" >"$out/lintian" 2>&1 || rc=$?
grep -v '^running with root privileges' "$out/lintian" || true
[ "$rc" -eq 0 ] || { echo "lintian found errors"; exit 1; }
echo "lintian: no errors"
