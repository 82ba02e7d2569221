# shellcheck shell=bash disable=SC2034
# Sourced by the Windows build scripts: where things are, and small helpers.
# The cache of cross-built libraries lives outside the tree so that a fresh clone (and CI)
# reuses it; CYCLER_WINDOWS_CACHE moves it.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
windows_scripts="$root/scripts/windows"
cache="${CYCLER_WINDOWS_CACHE:-/var/cache/cycler-config/windows}"
target=x86_64-w64-mingw32
mingw_cc="$target-gcc-posix"
mingw_cxx="$target-g++-posix"
# The Qt for Windows must match the host Qt whose tools (moc, rcc, uic) it uses.
qt_version=6.4.2
# The Wine prefix the build and the tests of this tree run in, a prefix of the tree's own: a
# run elsewhere that stops its server (another checkout's tests) cannot end this one's programs.
tree_wineprefix="$root/build-windows/wine-prefix"
# At most this many compile jobs for the libraries in the cache; the machine may be shared.
jobs="${CYCLER_WINDOWS_JOBS:-$(($(nproc) < 8 ? $(nproc) : 8))}"

say() { echo "[windows] $*" >&2; }
die() {
  echo "[windows] error: $*" >&2
  exit 1
}

as_root() {
  if [ "$(id -u)" -eq 0 ]; then
    "$@"
  elif command -v sudo >/dev/null 2>&1; then
    sudo "$@"
  else
    die "needs root for: $*"
  fi
}

# Hash of the given strings and files, to tell whether a cached build still matches.
inputs_hash() {
  local item
  for item in "$@"; do
    if [ -f "$item" ]; then
      printf 'file %s\n' "$(basename "$item")"
      cat "$item"
    else
      printf 'arg %s\n' "$item"
    fi
  done | sha256sum | cut -d' ' -f1
}

# A cached build is reused when its stamp file holds exactly the expected text.
stamp_matches() { [ -f "$1" ] && [ "$(cat "$1")" = "$2" ]; }

# The folder Wine maps to Z:, in Windows spelling, for paths handed to Windows programs.
windows_path() { printf 'Z:%s' "${1//\//\\}"; }
