#!/usr/bin/env bash
# scripts/run as a user starts it: without a display it stops before building and says how
# to get one; on a display (Xvfb) it starts the real simulator and the real tool from the
# build tree, and however that ends (Ctrl+C, a closed terminal, the tool's own end or
# crash) it leaves no simulator and none of its files, with the status a shell would show.
# The script runs from a copy of scripts/ whose build/ is this build tree: its own root is
# the folder it lies in.
# shellcheck disable=SC2016 # wait_for's conditions are quoted to be evaluated each time
set -euo pipefail
source=$1 build=$2
work=$(mktemp -d)
run=""
cleanup() {
  # The session a case started, by its id, should a case have failed half-way.
  [ -z "$run" ] || kill -KILL -- -"$run" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() {
  echo "FAIL $1"
  sed 's/^/  output: /' "$work/out" 2>/dev/null || true
  failures=$((failures + 1))
}

root="$work/root"
mkdir -p "$root/scripts"
cp "$source/scripts/run" "$source/scripts/install-deps" "$root/scripts/"

# No display: the advice, before anything is installed or built.
rc=0
env -u DISPLAY -u WAYLAND_DISPLAY "$root/scripts/run" >"$work/out" 2>&1 || rc=$?
if [ "$rc" -ne 1 ]; then
  fail "without a display: exit status $rc"
elif ! grep -q 'no display.*xvfb-run scripts/run (package xvfb)' "$work/out"; then
  fail "without a display: no advice to use xvfb-run"
elif [ -e "$root/build" ]; then
  fail "without a display: build/ made"
else
  echo "ok   without a display: stops with the xvfb-run advice, nothing built"
fi

ln -s "$build" "$root/build"
# The tool on the X display, as a user's runs, not on the offscreen platform the test presets
# choose. There Qt's platform plugin asks the session bus, and libdbus keeps an allocation
# the sanitizer build reports at exit: not this project's.
unset QT_QPA_PLATFORM
echo 'leak:libdbus-1.so' >"$work/lsan-suppressions"
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$work/lsan-suppressions"
# Polls a condition for up to 60 s while xvfb-run runs: the programs start at their own pace.
wait_for() {
  for _ in $(seq 600); do
    eval "$1" && return 0
    kill -0 "$xvfb" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}
child_named() { # parent pid, name: the pid of that child
  local stat pid comm ppid
  for stat in /proc/[0-9]*/stat; do
    read -r pid comm _ ppid _ 2>/dev/null <"$stat" || continue
    [ "$ppid" = "$1" ] && [ "$comm" = "($2)" ] && { echo "$pid"; return 0; }
  done
  return 1
}
catches_quit_signals() { # pid: handlers for SIGHUP, SIGINT and SIGTERM are in place
  local mask
  mask=$(sed -n 's/^SigCgt:\s*//p' "/proc/$1/status" 2>/dev/null) && [ -n "$mask" ] &&
    (((16#$mask & 0x4003) == 0x4003))
}

# name | what ends it | the status expected (128 + the signal when a signal ends it)
cases=(
  "Ctrl+C|kill -INT -- -\$run|130"
  "the terminal closed|kill -HUP -- -\$run|129"
  "the tool ended from outside|kill -TERM \$tool|0"
  "the tool crashed|kill -KILL \$tool|137"
)
for c in "${cases[@]}"; do
  IFS='|' read -r name ending expected <<<"$c"
  runtime="$work/runtime"
  rm -rf "$runtime" "$work/out" # not the last case's output, before this one's is written
  mkdir -m 700 "$runtime"
  # A session of its own, as a terminal gives it: the signals a terminal sends reach the
  # script, the simulator and the tool, and nothing of this test. No signal ignored, as a
  # shell in the background would leave it.
  XDG_RUNTIME_DIR="$runtime" xvfb-run -a -n $((200 + $$ % 500)) \
    env --default-signal=INT,HUP,TERM setsid -w "$root/scripts/run" >"$work/out" 2>&1 &
  xvfb=$!
  run="" tool="" sim=""
  started=0
  if wait_for 'grep -q "^Simulated cycler on" "$work/out"'; then
    # The script's pid is in its files' names.
    out_file=$(ls "$runtime"/cycler-sim-*.out 2>/dev/null || true)
    run=${out_file##*cycler-sim-}
    run=${run%.out}
    # Up, as a user sees it once the window is there: it ends as closing it does.
    [ -n "$run" ] && wait_for 'tool=$(child_named "$run" cycler-config)' &&
      wait_for 'catches_quit_signals "$tool"' && sim=$(child_named "$run" cycler-sim) &&
      started=1
  fi
  if [ "$started" -eq 0 ]; then
    [ -z "$run" ] || kill -KILL -- -"$run" 2>/dev/null || true
    kill "$xvfb" 2>/dev/null || true
    wait "$xvfb" || true
    fail "$name: the simulator and the tool did not both start"
    continue
  fi
  eval "$ending"
  rc=0
  wait "$xvfb" || rc=$?
  run=""
  problem=""
  [ "$rc" -eq "$expected" ] || problem="exit status $rc, not $expected"
  left=$(ls -A "$runtime")
  [ -z "$left" ] || problem="$problem; left in the runtime folder: $left"
  for pid in "$sim" "$tool"; do
    ! kill -0 "$pid" 2>/dev/null || problem="$problem; process $pid still there"
  done
  if [ -n "$problem" ]; then fail "$name: ${problem#; }"; else echo "ok   $name: status $rc, nothing left"; fi
done
[ "$failures" -eq 0 ]
