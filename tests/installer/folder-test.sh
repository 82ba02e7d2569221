#!/usr/bin/env bash
# folder-test.sh BUILD VERSION OBJDUMP WINDRES LIBDIRS [FOLDER]: installs the Windows build
# (stripped, as cpack does) into a temporary folder, or checks FOLDER, and checks that every
# DLL a program or plugin there imports is either beside the program or one of Windows' own
# (LIBDIRS, ;-separated, are where the build's other DLLs come from: none of those is); that
# every DLL beside it is imported by something; that the plugins are the platform and the
# style, and the SQLite driver exactly when Qt's SQL module is there; that cycler-config.exe
# is the only program; that it is a program of the window subsystem and carries its icon, its
# manifest and its version; and then that it runs from there (package-run.sh).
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

# Plugins are loaded, not imported: each goes with the module that loads it.
mapfile -t plugins < <(cd "$dir" && find . -mindepth 2 -type f | sed 's|^\./||' | sort)
wanted="platforms/qwindows.dll"
[ -f "$dir/Qt6Sql.dll" ] && wanted="$wanted sqldrivers/qsqlite.dll"
wanted="$wanted styles/qwindowsvistastyle.dll"
[ "${plugins[*]}" = "$wanted" ] || bad "plugins: ${plugins[*]}; wanted: $wanted"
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
if [ -f "$exe" ]; then
  # No console of its own opens beside its windows.
  grep -q '^Subsystem[[:space:]]*00000002' <<<"$("$objdump" -p "$exe")" ||
    bad "cycler-config.exe is not a program of the window subsystem"
  # The manifest the loader reads (resource 1 of type 24), read back as XML.
  manifest=$(awk '/^1 24 /{on=1; next} on && /^END/{exit} on && /^  "/' <<<"$resources")
  problem=$(python3 -c '
import re, sys, xml.etree.ElementTree as ET
text = "".join(re.findall(r"^\s*\"(.*)\"\s*$", sys.stdin.read(), re.M))
text = text.replace("\"\"", "\"").replace("\\n", "\n").replace("\\r", "\r")
try:
    root = ET.fromstring(text)
except ET.ParseError as e:
    sys.exit("no manifest, or not XML: %s" % e)
def value(ns, tag):
    found = root.find(".//{%s}%s" % (ns, tag))
    return None if found is None else (found.text or "").strip()
s2016 = "http://schemas.microsoft.com/SMI/2016/WindowsSettings"
wants = [(value(s2016, "longPathAware"), "true", "longPathAware"),
         (value(s2016, "dpiAwareness"), "PerMonitorV2", "dpiAwareness")]
for got, want, what in wants:
    if got != want:
        sys.exit("%s is %r, not %r" % (what, got, want))
ids = [e.get("Id") for e in root.iter("{urn:schemas-microsoft-com:compatibility.v1}supportedOS")]
if "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}" not in ids:
    sys.exit("supportedOS names no Windows 10: %s" % ids)
' <<<"$manifest" 2>&1) || bad "cycler-config.exe's manifest: $problem"
  "$(dirname "$0")/package-run.sh" "$dir" "$version" || fail=1
fi
[ "$fail" -eq 0 ] && echo "the folder holds what cycler-config.exe loads, and nothing else, and runs"
exit "$fail"
