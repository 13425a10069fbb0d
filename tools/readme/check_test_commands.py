#!/usr/bin/env python3
"""Runs every command shown in the README's Tests section and fails when one fails or runs
nothing (a GoogleTest filter that matches no test, a CTest selection that finds none).

The commands are the lines of the code blocks (fenced or indented) of the section whose
heading starts with "## Tests"; a line ending in "\\" continues on the next; lines starting
with "#" are comments. Run from anywhere; the commands run in the repository's root.
`--already-ran CMD` names a command the caller has just run (CI runs ./test.sh before this
check), which is then not run twice.

A command that does not go through the test runner (./test.sh, ctest), which gives each entry
its own surroundings, runs in those of an entry: the variables every entry of the build is
given (read from CTest's listing of them), with a home of its own that goes when the command
ends. So the program run by hand reaches neither the desktop session's bus nor the home of the
user who runs the check.

Each command is given COMMAND_LIMIT seconds: past that it is killed with everything it started
and fails, named, instead of holding CI up to CI's own limit.
"""
import argparse
import functools
import json
import os
import re
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]

# A hang guard: the longest command (one area of CTest's entries) takes a few minutes.
COMMAND_LIMIT = 1200

# What the tools print when a selection matched nothing.
RAN_NOTHING = [
    re.compile(r"Running 0 tests? from"),         # GoogleTest
    re.compile(r"No tests were found"),           # CTest
    re.compile(r"\b0 tests? from 0 test suites? ran"),
]


def tests_section(text):
    lines = text.splitlines()
    start = next((i for i, line in enumerate(lines) if re.match(r"##\s+Tests\b", line)), None)
    if start is None:
        sys.exit("README.md has no section whose heading starts with '## Tests'")
    end = next((i for i in range(start + 1, len(lines)) if re.match(r"#{1,2}\s", lines[i])),
               len(lines))
    return lines[start + 1:end]


def code_lines(section):
    """The lines of the section's code blocks, fenced (``` or ~~~) or indented by four."""
    fence = None
    previous_blank = True
    in_indented = False
    for line in section:
        stripped = line.strip()
        if fence:
            if stripped.startswith(fence):
                fence = None
            else:
                yield line
            continue
        match = re.match(r"\s{0,3}(```+|~~~+)", line)
        if match:
            fence = match.group(1)
            in_indented = False
            continue
        if line.startswith("    ") and (previous_blank or in_indented) and stripped:
            in_indented = True
            yield line
        elif stripped:
            in_indented = False
        previous_blank = not stripped


def commands(section):
    pending = ""
    for line in code_lines(section):
        text = line.strip()
        if not pending and (not text or text.startswith("#")):
            continue
        if text.endswith("\\"):
            pending += text[:-1] + " "
            continue
        yield (pending + text).strip()
        pending = ""
    if pending:
        yield pending.strip()


def words(command):
    """The command without its comment and spacing, for comparing two commands."""
    return shlex.split(command, comments=True)


def runs_entries(command):
    """Whether the command goes through the test runner, which sets each entry's surroundings."""
    program = words(command)[0]
    return program == "ctest" or Path(program).name == "test.sh"


@functools.cache
def entry_surroundings(build):
    """What every entry of the build runs with, its home written as "{home}"."""
    listing = subprocess.run(["ctest", "--test-dir", build, "--show-only=json-v1"], check=True,
                             capture_output=True, text=True, timeout=120)
    shared = None
    for test in json.loads(listing.stdout)["tests"]:
        variables = {}
        for prop in test.get("properties", []):
            if prop["name"] == "ENVIRONMENT":
                variables.update(setting.partition("=")[::2] for setting in prop["value"])
        home = variables.get("HOME")
        if home:
            variables = {name: value.replace(home, "{home}", 1) if value.startswith(home) else value
                         for name, value in variables.items()}
        found = set(variables.items())
        shared = found if shared is None else shared & found
    if not shared or ("HOME", "{home}") not in shared:
        raise SystemExit(f"CTest lists no home shared by the entries of {build}")
    return dict(shared)


def run(command, build, limit=COMMAND_LIMIT):
    """The command's exit code (None when it was killed at `limit` seconds) and output; outside
    the test runner, in an entry's surroundings."""
    environment = dict(os.environ)
    home = None
    if not runs_entries(command):
        home = tempfile.mkdtemp(prefix="readme-command-home-")
        environment.update((name, value.replace("{home}", home))
                           for name, value in entry_surroundings(build).items())
    try:
        # A session of its own: what the command started goes with it past the limit, and
        # none of it holds the output open.
        child = subprocess.Popen(["bash", "-c", command], cwd=ROOT, env=environment,
                                 stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                                 errors="replace", start_new_session=True)
        try:
            output, _ = child.communicate(timeout=limit)
        except subprocess.TimeoutExpired:
            os.killpg(child.pid, signal.SIGKILL)
            output, _ = child.communicate()
            return None, output
    finally:
        if home:
            shutil.rmtree(home, ignore_errors=True)
    return child.returncode, output


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--readme", default=str(ROOT / "README.md"))
    parser.add_argument("--already-ran", action="append", default=[], metavar="CMD")
    parser.add_argument("--list", action="store_true", help="only print the commands")
    parser.add_argument("--build", default=str(ROOT / "build" / "test"),
                        help="the test build whose entries' surroundings are taken")
    args = parser.parse_args()

    found = list(commands(tests_section(Path(args.readme).read_text())))
    if not found:
        sys.exit("README.md's Tests section shows no command")
    failures = []
    for command in found:
        if args.list:
            print(command)
            continue
        if words(command) in [words(ran) for ran in args.already_ran]:
            print(f"-- {command}: run just before, not repeated")
            continue
        print(f"-- {command}", flush=True)
        returncode, output = run(command, args.build)
        if returncode is None:
            failures.append(f"{command}: still running after {COMMAND_LIMIT} s, killed")
        elif returncode != 0:
            failures.append(f"{command}: exit code {returncode}")
        elif any(pattern.search(output) for pattern in RAN_NOTHING):
            failures.append(f"{command}: ran no test")
        else:
            continue
        print(output[-4000:])
    for failure in failures:
        print(f"README command failed: {failure}", file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
