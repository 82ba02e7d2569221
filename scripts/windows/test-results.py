#!/usr/bin/env python3
"""test-results.py TESTS.json: what the test programs of a ctest run did, from the GoogleTest
XML file each wrote. TESTS.json is ctest's --show-only=json-v1 of that run; each test whose
command asks for --gtest_output=xml:PATH is a program whose results must be there. Prints each
skipped test with its reason and a count of the whole; fails when a program left no results,
or its results hold a failure or a test that did not run to its end.
"""
import json
import os
import sys
import xml.etree.ElementTree as ET

OUTPUT = "--gtest_output=xml:"


def result_files(listing):
    """(program, path) for each test of the listing that writes GoogleTest XML."""
    with open(listing, encoding="utf-8") as f:
        tests = json.load(f)["tests"]
    for test in tests:
        folder = next(
            (p["value"] for p in test.get("properties", []) if p["name"] == "WORKING_DIRECTORY"),
            os.getcwd(),
        )
        for arg in test.get("command", []):
            if arg.startswith(OUTPUT):
                yield test["name"], os.path.join(folder, arg[len(OUTPUT) :])


def main(listing):
    counts = {"run": 0, "skipped": 0, "failed": 0}
    skipped = []
    problems = []
    programs = list(result_files(listing))
    for program, path in programs:
        try:
            suites = ET.parse(path).getroot()
        except (OSError, ET.ParseError) as error:
            problems.append(f"{program}: no results ({error})")
            continue
        for case in suites.iter("testcase"):
            name = f"{case.get('classname')}.{case.get('name')}"
            failure = case.find("failure")
            skip = case.find("skipped")
            if failure is not None:
                counts["failed"] += 1
                problems.append(f"{program}: {name} failed: {failure.get('message', '')}")
            elif skip is not None or case.get("result") == "skipped":
                counts["skipped"] += 1
                # The message is "FILE:LINE" then the reason the test gave.
                reason = (skip.get("message", "") if skip is not None else "").split("\n")
                skipped.append(f"{name}: {reason[-1].strip() or 'no reason given'}")
            elif case.get("result") == "completed" or case.get("status") == "run":
                counts["run"] += 1
            else:
                problems.append(f"{program}: {name} did not run ({case.get('result')})")
    for line in skipped:
        print(f"skipped {line}")
    print(
        f"{counts['run'] + counts['skipped'] + counts['failed']} tests in {len(programs)} "
        f"programs: {counts['run']} passed, {counts['skipped']} skipped, "
        f"{counts['failed']} failed"
    )
    for line in problems:
        print(f"FAIL {line}", file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: test-results.py TESTS.json")
    sys.exit(main(sys.argv[1]))
