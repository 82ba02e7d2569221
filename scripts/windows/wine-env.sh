# shellcheck shell=bash disable=SC2034
# Sourced: the Wine set-up for running the cross-built programs. The prefix is kept outside
# the tree (default: in the cache) and set up once; WINEPREFIX chooses another.
. "$(dirname "${BASH_SOURCE[0]}")/common.sh"
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver64
[ -x "$wineserver" ] || wineserver=/usr/lib/wine/wineserver
export WINEPREFIX="${WINEPREFIX:-$cache/wine}"
export WINEARCH=win64
export WINEDEBUG="${WINEDEBUG:--all}"
# No Mono or Gecko: their installers would ask on first start, and nothing here needs them.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"

# The DLLs a cross-built program loads: Qt, QCustomPlot, the MinGW runtime.
wine_dll_path() {
  local runtime dirs out="" d
  runtime=$(dirname "$("$mingw_cxx" -print-file-name=libstdc++-6.dll)")
  dirs=("$cache/qt/bin" "$cache/qcustomplot/bin" "$cache/gtest/bin" "$runtime" "/usr/$target/lib")
  for d in "${dirs[@]}"; do
    [ -d "$d" ] && out="$out${out:+;}$(windows_path "$d")"
  done
  printf '%s' "$out"
}

# Starts a wineserver for the prefix that stays 10 minutes after its last program, setting
# the prefix up first when it is new.
# Without a server that stays, every program start pays for a new one, and the server that
# lingers after it keeps the caller's output pipe open. Safe to call from parallel tests.
wine_ready() {
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    flock 9
    if [ ! -f "$WINEPREFIX/.cycler-ready" ]; then
      setsid "$wineserver" -p600 </dev/null >/dev/null 2>&1 9>&- || true
      "$wine" wineboot -i </dev/null >/dev/null 2>&1 9>&- ||
        die "wineboot failed for $WINEPREFIX"
      "$wineserver" -w
      touch "$WINEPREFIX/.cycler-ready"
    fi
    # Wine's own Tahoma stands in for the dialog font, as on Windows; without it Qt's
    # default font falls back to whatever font comes first, often a serif one.
    local f
    for f in /usr/share/wine/fonts/tahoma.ttf /usr/share/wine/fonts/tahomabd.ttf; do
      if [ -f "$f" ] && [ ! -f "$WINEPREFIX/drive_c/windows/Fonts/${f##*/}" ]; then
        cp "$f" "$WINEPREFIX/drive_c/windows/Fonts/"
      fi
    done
    # A second server for the same prefix sees the first one and leaves at once.
    setsid "$wineserver" -p600 </dev/null >/dev/null 2>&1 9>&- || true
  ) 9>"$WINEPREFIX.lock"
}

# wine_map_com N PATH: COMn of the prefix is the serial device or pseudo-terminal at PATH.
# The device links are made when the server starts, so it is started again.
wine_map_com() {
  local n=$1 path=$2
  wine_ready
  "$wine" reg add 'HKLM\Software\Wine\Ports' /v "COM$n" /t REG_SZ /d "$path" /f \
    </dev/null >/dev/null 2>&1 || die "could not map COM$n to $path"
  "$wineserver" -k || true
  "$wineserver" -w || true
  wine_ready
  "$wine" cmd /c exit </dev/null >/dev/null 2>&1 || true
  [ "$(readlink "$WINEPREFIX/dosdevices/com$n")" = "$path" ] ||
    die "COM$n of $WINEPREFIX does not lead to $path"
}
