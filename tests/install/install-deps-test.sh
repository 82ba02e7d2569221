#!/usr/bin/env bash
# Runs scripts/install-deps on a make-believe machine: the package database, the user id,
# the locales, apt-get and localedef are stubs, and sudo is there only when a case says so.
set -euo pipefail
script=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

stub() { # name, body
  printf '#!/bin/sh\n%s\n' "$2" >"$work/bin/$1"
  chmod +x "$work/bin/$1"
}

# name | uid | sudo (yes/no) | packages missing | locales | exit 0? | stderr lines | calls
cases=(
  "plain user without sudo, packages missing|1000|no|cmake libgtest-dev|C.utf8 de_DE.utf8|no|1|"
  "plain user without sudo, locale missing|1000|no||C.utf8|no|1|"
  "plain user without sudo, both missing|1000|no|file|C.utf8|no|2|"
  "plain user without sudo, nothing missing|1000|no||C.utf8 de_DE.UTF-8|yes|0|"
  "root, packages and locale missing|0|no|cmake|C.utf8|yes|0|apt-get update -qq;apt-get install -y -qq --no-install-recommends cmake;localedef -i de_DE -f UTF-8 de_DE.UTF-8"
  "plain user with sudo, packages missing|1000|yes|cmake file|de_DE.utf8|yes|0|sudo apt-get update -qq;apt-get update -qq;sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends cmake file;apt-get install -y -qq --no-install-recommends cmake file"
)

for c in "${cases[@]}"; do
  IFS='|' read -r name uid sudo missing locales succeeds lines calls <<<"$c"
  rm -rf "$work/bin" "$work/log"
  mkdir "$work/bin"
  touch "$work/log"
  # Only these real programs: sudo stays out of reach as on a minimal system.
  for tool in bash env grep; do ln -s "$(command -v "$tool")" "$work/bin/$tool"; done
  stub id "echo $uid"
  stub locale "printf '%s\n' $locales"
  stub dpkg-query "for p in $missing; do [ \"\$p\" = \"\$3\" ] && { echo 'deinstall ok config-files'; exit 0; }; done; echo 'install ok installed'"
  stub apt-get "echo \"apt-get \$*\" >>'$work/log'"
  stub localedef "echo \"localedef \$*\" >>'$work/log'"
  [ "$sudo" = no ] || stub sudo "echo \"sudo \$*\" >>'$work/log'; exec \"\$@\""

  rc=0
  PATH="$work/bin" "$script" >"$work/out" 2>"$work/err" || rc=$?
  problem=""
  if [ "$succeeds" = yes ] && [ "$rc" -ne 0 ]; then problem="exit status $rc"; fi
  if [ "$succeeds" = no ] && [ "$rc" -eq 0 ]; then problem="exit status 0"; fi
  [ "$(grep -c . "$work/err" || true)" -eq "$lines" ] || problem="$problem; $lines stderr lines expected"
  if [ "$lines" -gt 0 ]; then
    # Each line names what is missing, says root is needed and gives the command.
    for p in $missing; do grep -q "packages: .*\b$p\b" "$work/err" || problem="$problem; $p not named"; done
    [ -z "$missing" ] || grep -q "as root.*apt-get install --no-install-recommends $missing\$" "$work/err" ||
      problem="$problem; no apt-get install line"
    [ "$locales" != C.utf8 ] || grep -q "de_DE.UTF-8 locale.*as root.*localedef -i de_DE -f UTF-8 de_DE.UTF-8\$" "$work/err" ||
      problem="$problem; no localedef line"
  fi
  expected_calls=$(tr ';' '\n' <<<"$calls" | grep . || true)
  [ "$(cat "$work/log")" = "$expected_calls" ] || problem="$problem; calls: $(tr '\n' ';' <"$work/log")"
  if [ -n "$problem" ]; then
    echo "FAIL $name: ${problem#; }"
    sed 's/^/  stderr: /' "$work/err"
    failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
done
[ "$failures" -eq 0 ]
