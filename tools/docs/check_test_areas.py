#!/usr/bin/env python3
"""Checks the table of test areas in a document against the folders of tests/: every area (a
folder that holds C++ test sources, which CMake makes a test program of, or Python tests
named test_*.py) has one row, and every row names an area.

The table follows the line "<!-- test areas: ... -->"; each row starts "| `tests/<area>` |".

Usage: check_test_areas.py DOC.md [--root DIR]
"""
import argparse
import re
import sys
from pathlib import Path

ROW = re.compile(r"^\| `tests/([\w-]+)` \|")
# The shared code of every test program, not an area of its own.
NOT_AREAS = {"support"}


def areas(root):
    tests = Path(root) / "tests"
    found = set()
    for folder in tests.iterdir():
        if not folder.is_dir() or folder.name in NOT_AREAS:
            continue
        if any(folder.rglob("*.cpp")) or any(folder.glob("test_*.py")):
            found.add(folder.name)
    return found


def rows(text):
    lines = text.splitlines()
    start = next((i for i, line in enumerate(lines) if line.startswith("<!-- test areas:")), None)
    if start is None:
        return None
    named = []
    for line in lines[start + 1:]:
        if not line.startswith("|"):
            if named:
                break
            continue
        match = ROW.match(line)
        if match:
            named.append(match.group(1))
    return named


def check(doc, root):
    named = rows(Path(doc).read_text(encoding="utf-8"))
    if named is None:
        return ["%s: no table of test areas" % doc]
    problems = []
    present = areas(root)
    for area in sorted(present - set(named)):
        problems.append("%s: the test area tests/%s has no row" % (doc, area))
    for area in sorted(set(named) - present):
        problems.append("%s: tests/%s is no test area" % (doc, area))
    for area in sorted({a for a in named if named.count(a) > 1}):
        problems.append("%s: tests/%s has more than one row" % (doc, area))
    return problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("doc")
    parser.add_argument("--root", default=str(Path(__file__).resolve().parents[2]))
    options = parser.parse_args()
    problems = check(options.doc, options.root)
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
