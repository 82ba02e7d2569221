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

# Runs a command with nothing of the caller's open files but /dev/null: Wine's session
# programs (services.exe and the like) outlive the program that starts them, and would keep
# its output pipe (a ctest's, a script's) open until the server ends.
wine_detached() {
  (
    local fd
    for fd in /proc/"$BASHPID"/fd/*; do
      fd=${fd##*/}
      if [ "$fd" -gt 2 ]; then eval "exec $fd>&-"; fi
    done
    exec setsid "$@" </dev/null >/dev/null 2>&1
  )
}

# Sets the prefix up when it is new and starts its server and session programs, detached,
# staying 10 minutes after the last program: without that every program start pays for a
# new server. Safe to call from tests running in parallel.
wine_ready() {
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    flock 9
    local ready="$WINEPREFIX/.cycler-ready" setup=3
    "$wineserver" -k0 2>/dev/null && [ "$(cat "$ready" 2>/dev/null)" = "$setup" ] && exit 0
    if [ "$(cat "$ready" 2>/dev/null)" != "$setup" ]; then
      "$wineserver" -k 2>/dev/null || true
      if [ ! -f "$WINEPREFIX/system.reg" ]; then
        wine_detached "$wine" wineboot -i || die "wineboot failed for $WINEPREFIX"
      fi
      # The windows ask for Arial and the dialog font: Liberation Sans has Arial's metrics,
      # and Wine's own Tahoma is the dialog font as on Windows. Without them Qt falls back
      # to whichever font comes first, often a serif one. Liberation Sans 2 it is: of the
      # system's 1.07 Wine draws every letter but the capital I.
      local f
      for f in /usr/share/wine/fonts/tahoma.ttf /usr/share/wine/fonts/tahomabd.ttf \
        /usr/share/fonts/truetype/liberation2/LiberationSans-*.ttf; do
        if [ -f "$f" ]; then cp "$f" "$WINEPREFIX/drive_c/windows/Fonts/"; fi
      done
      wine_detached "$wine" reg add 'HKCU\Software\Wine\Fonts\Replacements' /v Arial \
        /t REG_SZ /d 'Liberation Sans' /f || die "could not set the fonts of $WINEPREFIX"
      "$wineserver" -w
      echo "$setup" >"$ready"
    fi
    wine_detached "$wineserver" -p600
    wine_detached "$wine" cmd /c exit || true
  ) 9>"$WINEPREFIX.lock"
}

# wine_map_com N PATH: COMn of the prefix is the serial device or pseudo-terminal at PATH.
# The device links are made when the server starts, so it is started again.
wine_map_com() {
  local n=$1 path=$2
  wine_ready
  wine_detached "$wine" reg add 'HKLM\Software\Wine\Ports' /v "COM$n" /t REG_SZ /d "$path" /f ||
    die "could not map COM$n to $path"
  "$wineserver" -k || true
  "$wineserver" -w || true
  wine_ready
  [ "$(readlink "$WINEPREFIX/dosdevices/com$n")" = "$path" ] ||
    die "COM$n of $WINEPREFIX does not lead to $path"
}
