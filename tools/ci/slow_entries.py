#!/usr/bin/env python3
"""Names the CTest entries of a run that used more than a third of their time-out, so that a
margin that shrinks is seen before a loaded machine takes it.

The times come from the run's log (LastTest.log, or CI's copy FullRun.log), the time-outs from
CTest's own listing of the build's entries (ctest --show-only=json-v1). An entry without a
time-out is left out. It only reports: whatever it reads, or fails to read, it exits with 0.

Usage: slow_entries.py LOG BUILD_DIR
"""
import json
import re
import subprocess
import sys
from pathlib import Path

SHARE = 1 / 3

ENTRY = re.compile(r"^\d+/\d+ Testing: (\S+)$", re.MULTILINE)
TIME = re.compile(r"^Test time =\s*([0-9.]+) sec$", re.MULTILINE)


def times(log_text):
    """{entry: seconds} from a CTest log."""
    found = {}
    starts = list(ENTRY.finditer(log_text))
    for i, start in enumerate(starts):
        end = starts[i + 1].start() if i + 1 < len(starts) else len(log_text)
        # The entry's own output comes before its time: the last time line of its block is its.
        matches = TIME.findall(log_text, start.end(), end)
        if matches:
            found[start.group(1)] = float(matches[-1])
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
    # Even a listing writes the build's LastTest.log anew: the run's is put back.
    last = Path(build_dir) / "Testing" / "Temporary" / "LastTest.log"
    kept = last.read_bytes() if last.is_file() else None
    try:
        listing = subprocess.run(["ctest", "--test-dir", build_dir, "--show-only=json-v1"],
                                 capture_output=True, text=True, timeout=120, check=True)
    finally:
        if kept is not None:
            last.write_bytes(kept)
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
