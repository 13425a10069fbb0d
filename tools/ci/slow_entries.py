#!/usr/bin/env python3
"""Names the CTest entries of a run that used more than a third of their time-out, so that a
margin that shrinks is seen before a loaded machine takes it.

The times come from the run's own log, what CTest printed as it ran (ctest --output-log LOG,
as CI's run writes FullRun.log), the time-outs from CTest's own listing of the build's entries
(ctest --show-only=json-v1). An entry without a time-out is left out. It only reports: whatever
it reads, or fails to read, it exits with 0.

Usage: slow_entries.py LOG BUILD_DIR
"""
import json
import re
import subprocess
import sys

SHARE = 1 / 3

# "  3/250 Test  #17: lua.ScriptRunnerTest ......   Passed   41.20 sec", or "***Failed",
# "***Timeout" and the like in place of "Passed".
ENDED = re.compile(r"^\s*\d+/\d+ Test\s+#\d+: (\S+) .*?\s([0-9.]+) sec\s*$", re.MULTILINE)


def times(log_text):
    """{entry: seconds} from the output of a CTest run."""
    found = {}
    for name, seconds in ENDED.findall(log_text):
        # A failed entry's output follows its own line: a line like it there (a CTest run
        # inside the entry) never replaces the entry's time.
        found.setdefault(name, float(seconds))
    return found


def time_outs(listing):
    """{entry: seconds} from `ctest --show-only=json-v1`, for the entries that have one."""
    found = {}
    for test in listing.get("tests", []):
        for prop in test.get("properties", []):
            if prop.get("name") == "TIMEOUT" and float(prop.get("value", 0)) > 0:
                found[test["name"]] = float(prop["value"])
    return found


def report(log_path, build_dir):
    with open(log_path, encoding="utf-8", errors="replace") as log:
        used = times(log.read())
    listing = subprocess.run(["ctest", "--test-dir", build_dir, "--show-only=json-v1"],
                             capture_output=True, text=True, timeout=120, check=True)
    limits = time_outs(json.loads(listing.stdout))
    slow = sorted(((used[name] / limits[name], name) for name in used if name in limits
                   and used[name] > limits[name] * SHARE), reverse=True)
    if not slow:
        print(f"slow entries: none used more than a third of its time-out ({len(used)} timed)")
        return
    print("slow entries: these used more than a third of their time-out:")
    for share, name in slow:
        print(f"  {name}: {used[name]:.0f} s of {limits[name]:.0f} s ({share:.0%})")


def main():
    try:
        if len(sys.argv) != 3:
            raise ValueError("usage: slow_entries.py LOG BUILD_DIR")
        report(sys.argv[1], sys.argv[2])
    except Exception as error:  # a report only: nothing here may fail the run
        print(f"slow entries: not reported ({error})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
