#!/usr/bin/env bash
# Runs scripts/install-deps on a make-believe machine: the package database, the user id,
# the locales, apt-get, sh and localedef are stubs, and sudo is there only when a case says so.
set -euo pipefail
script=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

stub() { # name, body
  printf '#!/bin/sh\n%s\n' "$2" >"$work/bin/$1"
  chmod +x "$work/bin/$1"
}

# The locale step as the script runs it or prints it, run for real on a copy of locale.gen
# (twice: a second run changes nothing): the locale ends up listed once, the rest kept.
locale_step_works() { # step
  local step=${1//\/etc\/locale.gen/$work/locale.gen} gen="$work/locale.gen"
  printf '%s\n' '# en_US.UTF-8 UTF-8' '# de_DE.UTF-8 UTF-8' 'fr_FR.UTF-8 UTF-8' >"$gen"
  rm -f "$work/locale-gen.log"
  [[ "$1" == *"/etc/locale.gen"* ]] && [[ "$1" == *"&& locale-gen" ]] || return 1
  [[ "$1" != *localedef* ]] || return 1
  for _ in 1 2; do
    PATH="$work/real:$PATH" sh -c "$step" || return 1
  done
  [ "$(grep -cx 'de_DE.UTF-8 UTF-8' "$gen")" -eq 1 ] && grep -qx 'fr_FR.UTF-8 UTF-8' "$gen" &&
    [ "$(grep -c . "$work/locale-gen.log")" -eq 2 ]
}
mkdir "$work/real"
printf '#!/bin/sh\necho run >>"%s"\n' "$work/locale-gen.log" >"$work/real/locale-gen"
chmod +x "$work/real/locale-gen"

# name | uid | sudo | options | packages missing | locales | named as missing | calls
# ("sh -c LOCALE" stands for the locale step, checked by locale_step_works).
cases=(
  "plain user without sudo, packages missing|1000|no||cmake libgtest-dev|C.utf8 de_DE.utf8|cmake libgtest-dev|"
  "plain user without sudo, locale missing|1000|no|||C.utf8||"
  "plain user without sudo, both missing|1000|no||file|C.utf8|file|"
  "plain user without sudo, nothing missing|1000|no|||C.utf8 de_DE.UTF-8||"
  "plain user without sudo, to run: only what running needs|1000|no|--run|libgtest-dev cmake lintian|C.utf8|cmake|"
  "plain user without sudo, to run: the test tools and locale missing|1000|no|--run|clang xvfb|C.utf8||"
  "root, packages and locale missing|0|no||cmake|C.utf8||apt-get update -qq;apt-get install -y -qq --no-install-recommends cmake;sh -c LOCALE"
  "root, to run: no locale, no test tools|0|no|--run|cmake clang|C.utf8||apt-get update -qq;apt-get install -y -qq --no-install-recommends cmake"
  "plain user with sudo, packages missing|1000|yes||cmake file|de_DE.utf8||sudo apt-get update -qq;apt-get update -qq;sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends cmake file;apt-get install -y -qq --no-install-recommends cmake file"
  "plain user with sudo, locale missing|1000|yes|||C.utf8||sudo sh -c LOCALE;sh -c LOCALE"
)

for c in "${cases[@]}"; do
  IFS='|' read -r name uid sudo options missing locales named calls <<<"$c"
  rm -rf "${work:?}/bin" "$work/log"
  mkdir "$work/bin"
  touch "$work/log"
  # Only these real programs: sudo stays out of reach as on a minimal system.
  for tool in bash env grep; do ln -s "$(command -v "$tool")" "$work/bin/$tool"; done
  stub id "echo $uid"
  stub locale "printf '%s\n' $locales"
  stub dpkg-query "for p in $missing; do [ \"\$p\" = \"\$3\" ] && { echo 'deinstall ok config-files'; exit 0; }; done; echo 'install ok installed'"
  stub apt-get "echo \"apt-get \$*\" >>'$work/log'"
  stub localedef "echo \"localedef \$*\" >>'$work/log'"
  # The step itself goes to a file of its own, for locale_step_works.
  stub sh "echo \"sh \$1 LOCALE\" >>'$work/log'; printf '%s' \"\$2\" >'$work/step'"
  [ "$sudo" = no ] || stub sudo "if [ \"\$1\" = sh ]; then echo \"sudo sh \$2 LOCALE\"; else echo \"sudo \$*\"; fi >>'$work/log'; exec \"\$@\""

  rc=0
  rm -f "$work/step"
  # shellcheck disable=SC2086 # no option or one
  PATH="$work/bin" "$script" $options >"$work/out" 2>"$work/err" || rc=$?
  problem=""
  locale_wanted=0
  [ "$options" = --run ] || grep -qi 'de_DE.utf-\?8' <<<"$locales" || locale_wanted=1
  if [ "$sudo$uid" = no1000 ] && { [ -n "$named" ] || [ "$locale_wanted" -eq 1 ]; }; then
    # What is missing on one line, then the one command a root shell takes as it stands.
    [ "$rc" -eq 1 ] || problem="exit status $rc"
    [ "$(grep -c . "$work/err" || true)" -eq 2 ] || problem="$problem; not 2 stderr lines"
    head -n1 "$work/err" | grep -q 'missing.*as root' || problem="$problem; no reason given"
    for p in $named; do grep -q "^install-deps: missing packages.* $p\b" "$work/err" || problem="$problem; $p not named"; done
    for p in $missing; do
      [[ " $named " == *" $p "* ]] || ! grep -q "\b$p\b" "$work/err" || problem="$problem; $p named"
    done
    command_line=$(tail -n1 "$work/err")
    bash -n -c "$command_line" 2>/dev/null || problem="$problem; not a command: $command_line"
    if [ -n "$named" ]; then
      [[ "$command_line" == "apt-get update && apt-get install -y --no-install-recommends $named"* ]] ||
        problem="$problem; not apt-get update && apt-get install: $command_line"
    fi
    if [ "$locale_wanted" -eq 1 ]; then
      grep -q 'de_DE.UTF-8 locale' "$work/err" || problem="$problem; locale not named"
      step=${command_line#"apt-get update && apt-get install -y --no-install-recommends $named && "}
      locale_step_works "$step" || problem="$problem; the locale step fails: $step"
    elif [[ "$command_line" == *locale* ]]; then
      problem="$problem; a locale step: $command_line"
    fi
  else
    [ "$rc" -eq 0 ] || problem="exit status $rc"
    [ ! -s "$work/err" ] || problem="$problem; stderr"
    if [ -f "$work/step" ]; then
      locale_step_works "$(cat "$work/step")" || problem="$problem; the locale step fails: $(cat "$work/step")"
    fi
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
