#!/usr/bin/env bash
# folder-test.sh BUILD VERSION OBJDUMP WINDRES LIBDIRS [FOLDER]: installs the Windows build
# (stripped, as cpack does) into a temporary folder, or checks FOLDER, and checks that every
# DLL a program or plugin there imports is either beside the program or one of Windows' own
# (LIBDIRS, ;-separated, are where the build's other DLLs come from: none of those is); that
# every DLL beside it is imported by something; that the plugins are the platform and the
# style only; that cycler-config.exe is the only program; and that it carries its icon and
# its version.
set -euo pipefail
build=$1 version=$2 objdump=$3 windres=$4
IFS=';' read -r -a libdirs <<<"$5"
fail=0
bad() {
  echo "FAIL: $*" >&2
  fail=1
}

if [ $# -ge 6 ]; then
  dir=$6
else
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' EXIT
  dir="$tmp/cycler-config"
  cmake --install "$build" --prefix "$dir" --strip >/dev/null
fi

# Windows' own DLLs are the API sets the loader maps and those Wine provides, but for what
# Wine has of the libraries the build brings along (its zlib).
wine_dlls=/usr/lib/x86_64-linux-gnu/wine/x86_64-windows
[ -d "$wine_dlls" ] || {
  echo "no Wine DLL folder $wine_dlls" >&2
  exit 2
}
brought() {
  local d
  for d in "${libdirs[@]}"; do
    [ -n "$(find "$d" -maxdepth 1 -iname "$1" -print -quit 2>/dev/null)" ] && return 0
  done
  return 1
}
system_dll() {
  [[ "$1" == api-ms-win-* || "$1" == ext-ms-* ]] && return 0
  [ -e "$wine_dlls/$1" ] && ! brought "$1"
}
lower() { tr '[:upper:]' '[:lower:]'; }

mapfile -t programs < <(cd "$dir" && find . -type f -iname '*.exe' | sed 's|^\./||' | sort)
[ "${programs[*]}" = "cycler-config.exe" ] || bad "programs in the folder: ${programs[*]}"

mapfile -t plugins < <(cd "$dir" && find . -mindepth 2 -type f | sed 's|^\./||' | sort)
[ "${plugins[*]}" = "platforms/qwindows.dll styles/qwindowsvistastyle.dll" ] ||
  bad "plugins: ${plugins[*]}"
[ -f "$dir/qt.conf" ] || bad "no qt.conf beside the program"

declare -A beside imported
while IFS= read -r f; do beside[$(basename "$f" | lower)]=1; done \
  < <(find "$dir" -maxdepth 1 -type f -iname '*.dll')

while IFS= read -r pe; do
  while IFS= read -r dll; do
    name=$(echo "$dll" | lower)
    imported[$name]=1
    if [ -z "${beside[$name]:-}" ] && ! system_dll "$name"; then
      bad "${pe#"$dir"/} imports $dll, which is not in the folder"
    fi
  done < <("$objdump" -p "$pe" | sed -n 's/^[[:space:]]*DLL Name: //p')
done < <(find "$dir" -type f \( -iname '*.exe' -o -iname '*.dll' \))

for name in "${!beside[@]}"; do
  [ -n "${imported[$name]:-}" ] || bad "$name is in the folder but nothing imports it"
done

exe="$dir/cycler-config.exe"
if [ -f "$exe" ]; then
  resources=$("$windres" -i "$exe" -O rc 2>/dev/null || true)
  grep -q 'RT_ICON' <<<"$resources" || bad "cycler-config.exe has no icon"
  grep -q "VALUE \"FileVersion\", \"$version\"" <<<"$resources" ||
    bad "cycler-config.exe's version resource does not say $version"
  IFS=. read -r major minor patch _ <<<"$version"
  grep -q "FILEVERSION ${major:-0}, ${minor:-0}, ${patch:-0}, 0" <<<"$resources" ||
    bad "cycler-config.exe's numeric file version is not $version"
fi
[ "$fail" -eq 0 ] && echo "the folder holds what cycler-config.exe loads, and nothing else"
exit "$fail"
