#!/usr/bin/env bash
# scripts/package: its build target holds every file the install takes from the build tree
# (a build of the programs alone, as scripts/run makes, leaves icons and man pages out),
# and it ends with the path of a package that holds them.
set -euo pipefail
source=$1 build=$2
target=${3:-package_contents} # another target, to see the check fail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$build"

# What the build writes, and what the target needs (files and the folders above them).
ninja -t targets all | sed 's/: [^:]*$//' >"$work/outputs"
# shellcheck disable=SC2086 # several targets
ninja -t graph $target | sed -n 's/.*label="\([^"]*\)".*/\1/p' >"$work/inputs"
prefix_of() { # path, list file: the path or a folder of it is in the list
  local p=${1%/}
  grep -qxF "$p" "$2" || grep -qF "$p/" "$2"
}
grep -ho "\"$build/[^\"]*\"" $(find . -name cmake_install.cmake) | tr -d '"' |
  sed "s|^$build/||" | grep -v 'cmake_install\.cmake$\|\${' | sort -u >"$work/installed"
[ -s "$work/installed" ] || { echo "no installed files found"; exit 1; }
missing=0
while read -r file; do
  prefix_of "$file" "$work/outputs" || continue # written when configuring
  prefix_of "$file" "$work/inputs" || { echo "$target does not build $file"; missing=1; }
done <"$work/installed"
[ "$missing" -eq 0 ]

[ "$target" = package_contents ] || exit 0
"$source/scripts/package" "$build" >"$work/out"
deb=$(tail -n1 "$work/out")
[[ "$deb" == "$build"/cycler-config_*.deb ]] && [ -f "$deb" ] || { echo "last line: $deb"; exit 1; }
dpkg-deb --contents "$deb" >"$work/contents"
for file in usr/bin/cycler-config usr/bin/cycler-sim usr/share/man/man1/cycler-config.1 \
  usr/share/icons/hicolor/scalable/apps/org.cyclerconfig.CyclerConfig.svg; do
  grep -q "\./$file\(\.gz\)\?$" "$work/contents" || { echo "$deb lacks $file"; exit 1; }
done
echo "$deb"
