#!/usr/bin/env python3
"""The end-to-end run's reading of cycler-sim's trace.

normalize TRACE STEPS: prints, per step, each command the simulator received with the time
since the step's previous command, and each answer's letter and length; fails when a step
sent other commands than the program's procedure does, or paused less than it must.
compare LINUX WINDOWS: the two runs' commands and answers must be the same, and each pause
the same within the tolerance below.
tab-centres: reads a thresholded strip of the tab bar (ImageMagick's txt: format) and prints
the middle column of each tab's caption, left to right.
"""
import re
import sys

# The commands of each step and the least pause (ms) before each command after the first:
# the program sends, waits its fixed pause, reads, and only then sends the next command.
EXPECTED = {
    "read": (["S"], []),
    "write": (["R", "U", "R", "S", "R"], [1000, 1000, 1000, 1000]),
    "log": (["L", "S", "K"], [500, 500]),
    "reading": (["S"] + ["V"] * 30, [500] + [150] * 29),
}
# The simulator answers S, L, K and V, not R and U.
ANSWERED = "SLKV"
# The simulator stamps a command when it reads it: a late read of one command (a busy
# machine) shortens the gap to the next by as much, and Windows timers may end a sleep a
# little early. A pause cut short by more than that shows.
EARLY_MS = 10
# Windows timers tick every 15.6 ms and Wine's sleep and event processing add their own
# delays on a loaded 2-core machine: 60 ms plus a tenth of the pause. Still far less than the
# shortest pause (150 ms), so a pause that is missing, doubled or cut short shows.
TOLERANCE_MS = 60
TOLERANCE_FRACTION = 0.10

LINE = re.compile(r'^\s*([0-9.]+) \[[^]]*\] (RX|TX) "(.*)"$')


def unescape(text):
    out, i = [], 0
    while i < len(text):
        c = text[i]
        if c == "\\" and i + 1 < len(text):
            n = text[i + 1]
            if n == "x":
                out.append(chr(int(text[i + 2:i + 4], 16)))
                i += 4
                continue
            out.append({"r": "\r", "n": "\n"}.get(n, n))
            i += 2
            continue
        out.append(c)
        i += 1
    return "".join(out)


def escape(text):
    return text.replace("\r", "\\r").replace("\n", "\\n")


def normalize(trace_path, steps_path):
    lines = open(trace_path, encoding="latin-1").read().splitlines()
    steps = [(name, int(at)) for name, at in (s.split() for s in open(steps_path).read().split("\n") if s)]
    failures = []
    for k, (name, first) in enumerate(steps):
        last = steps[k + 1][1] if k + 1 < len(steps) else len(lines)
        commands, answers, pending = [], [], ""
        for line in lines[first:last]:
            m = LINE.match(line)
            if not m:
                continue
            when, kind, data = float(m.group(1)), m.group(2), unescape(m.group(3))
            if kind == "TX":
                answers.append(data)
                continue
            pending += data
            while "\r\n" in pending:
                command, pending = pending.split("\r\n", 1)
                commands.append((command + "\r\n", when))
        if pending:
            failures.append(f"{name}: an unfinished command {escape(pending)!r}")
        letters, pauses = EXPECTED[name]
        got = [c[:1] for c, _ in commands]
        if got != letters:
            failures.append(f"{name}: commands {' '.join(got)}, expected {' '.join(letters)}")
        for i, (command, when) in enumerate(commands):
            gap = 0.0 if i == 0 else (when - commands[i - 1][1]) * 1000
            if 0 < i <= len(pauses) and gap < pauses[i - 1] - EARLY_MS:
                failures.append(f"{name}: {gap:.0f} ms before command {i + 1} "
                                f"({escape(command)!r}), the program waits {pauses[i - 1]} ms")
            print(f"{name} C{i + 1} {escape(command)} {gap:.1f}")
        wanted = sum(1 for c in got if c in ANSWERED)
        if len(answers) != wanted:
            failures.append(f"{name}: {len(answers)} answers went out, expected {wanted}")
        for i, answer in enumerate(answers):
            print(f"{name} A{i + 1} {answer[:1]} {len(answer)}")
    for f in failures:
        print("[e2e] " + f, file=sys.stderr)
    return 1 if failures else 0


def compare(linux_path, windows_path):
    def load(path):
        return [line.split(" ") for line in open(path).read().splitlines()]

    linux, windows = load(linux_path), load(windows_path)
    failures, worst = [], 0.0
    if len(linux) != len(windows):
        failures.append(f"{len(linux)} lines of commands and answers on Linux, {len(windows)} on Windows")
    for a, b in zip(linux, windows):
        if a[:3] != b[:3]:
            failures.append(f"Linux {' '.join(a[:3])} but Windows {' '.join(b[:3])}")
        elif a[1].startswith("A") and a[3] != b[3]:
            failures.append(f"{a[0]} {a[1]}: answer of {a[3]} bytes on Linux, {b[3]} on Windows")
        elif a[1].startswith("C"):
            la, wa = float(a[3]), float(b[3])
            allowed = TOLERANCE_MS + TOLERANCE_FRACTION * la
            worst = max(worst, abs(wa - la))
            if abs(wa - la) > allowed:
                failures.append(f"{a[0]} {a[1]} {a[2]}: paused {wa:.0f} ms on Windows, "
                                f"{la:.0f} ms on Linux (allowed {allowed:.0f})")
    steps = {}
    for a, b in zip(linux, windows):
        if a[1].startswith("C") and a[:3] == b[:3]:
            s = steps.setdefault(a[0], [0, 0.0, 0.0])
            s[0] += 1
            s[1] += float(a[3])
            s[2] += float(b[3])
    print("step     commands  Linux ms  Windows ms  (sum of the pauses between commands)")
    for name, (n, la, wa) in steps.items():
        print(f"{name:8} {n:8}  {la:8.0f}  {wa:10.0f}")
    print(f"largest difference of one pause: {worst:.1f} ms "
          f"(allowed {TOLERANCE_MS} ms + {TOLERANCE_FRACTION:.0%})")
    for f in failures[:20]:
        print("[e2e] " + f, file=sys.stderr)
    if failures:
        print(f"[e2e] {len(failures)} differences", file=sys.stderr)
    return 1 if failures else 0


def tab_centres():
    dark = set()
    for line in sys.stdin:
        m = re.match(r"^(\d+),(\d+):.*#000000", line)
        if m:
            dark.add(int(m.group(1)))
    # The words of one caption are a few pixels apart, captions a tab's padding and borders.
    runs, start, prev = [], None, None
    for x in sorted(dark):
        if prev is not None and x - prev > 8:
            runs.append((start, prev))
            start = None
        if start is None:
            start = x
        prev = x
    if start is not None:
        runs.append((start, prev))
    print(" ".join(str((a + b) // 2) for a, b in runs))
    return 0


if __name__ == "__main__":
    if sys.argv[1:] == ["tab-centres"]:
        sys.exit(tab_centres())
    if len(sys.argv) == 4 and sys.argv[1] == "normalize":
        sys.exit(normalize(sys.argv[2], sys.argv[3]))
    if len(sys.argv) == 4 and sys.argv[1] == "compare":
        sys.exit(compare(sys.argv[2], sys.argv[3]))
    sys.exit("usage: e2e-trace.py normalize TRACE STEPS | compare LINUX WINDOWS")
