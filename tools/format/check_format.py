#!/usr/bin/env python3
"""Fails when clang-format would change a C or C++ source of the tree (the product, tests,
benchmarks, fuzz targets and tools), naming each such file.

The style is the root's .clang-format; the check uses the clang-format on the PATH (Debian
12's is version 14, which CI runs). To format a file: clang-format -i FILE.
"""
import os
import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
FOLDERS = ["app", "kite", "extensions", "game", "shell", "tools", "tests", "bench", "fuzz"]
SUFFIXES = {".c", ".cpp", ".h"}


def sources():
    for folder in FOLDERS:
        for path in sorted((ROOT / folder).rglob("*")):
            if path.suffix in SUFFIXES and path.is_file():
                yield path


def main():
    files = [str(path.relative_to(ROOT)) for path in sources()]
    if not files:
        print("check_format: no sources found", file=sys.stderr)
        return 1
    # In batches, one process per core, so that no command line grows past the system's limit.
    batch_size = max(1, min(200, -(-len(files) // (os.cpu_count() or 1))))
    batches = [files[i:i + batch_size] for i in range(0, len(files), batch_size)]
    runs = [subprocess.Popen(["clang-format", "--dry-run", "-Werror", *batch], cwd=ROOT,
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
            for batch in batches]
    unformatted = []
    for run in runs:
        _, errors = run.communicate()
        if run.returncode != 0:
            named = sorted({line.split(":", 1)[0] for line in errors.splitlines()
                            if ": error: " in line})
            if not named:
                print(errors, file=sys.stderr)
                return 1
            unformatted += named
    for name in unformatted:
        print(f"check_format: {name} differs from .clang-format", file=sys.stderr)
    if unformatted:
        print("check_format: format with: clang-format -i FILE", file=sys.stderr)
        return 1
    print(f"check_format: {len(files)} files follow .clang-format")
    return 0


if __name__ == "__main__":
    sys.exit(main())
