#!/usr/bin/env python3
"""CI's run (.ci/run) and its report of slow entries (tools/ci/slow_entries.py), run for real
against a stand-in suite: a copy of the two files in a folder of its own, whose test.sh runs
CTest on a hand-written CTestTestfile.cmake. The times the report weighs are the test's own,
written into a log CTest made."""
import os
import re
import shutil
import subprocess
import tempfile
import unittest
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
# What the stand-in test.sh exits with when its suite fails.
SUITE_FAILED = 7


def entries_file(entries):
    """A CTestTestfile.cmake of shell commands: {name: (command, time-out or None)}."""
    lines = []
    for name, (command, time_out) in entries.items():
        lines.append(f'add_test({name} "/bin/sh" "-c" "{command}")')
        if time_out is not None:
            lines.append(f"set_tests_properties({name} PROPERTIES TIMEOUT {time_out})")
    return "\n".join(lines) + "\n"


class CiToolsTest(unittest.TestCase):
    def setUp(self):
        self.root = Path(tempfile.mkdtemp(prefix="ci-tools-"))
        self.addCleanup(shutil.rmtree, self.root, ignore_errors=True)
        self.build = self.root / "build" / "test"
        self.logs = self.build / "Testing" / "Temporary"
        self.build.mkdir(parents=True)

    def stand_in(self, test_sh, entries):
        """The repository's CI files beside a stand-in test.sh and suite."""
        for name in (".ci/run", "tools/ci/slow_entries.py"):
            (self.root / name).parent.mkdir(parents=True, exist_ok=True)
            shutil.copy2(ROOT / name, self.root / name)
        (self.root / "test.sh").write_text("#!/usr/bin/env bash\nset -euo pipefail\n"
                                           'cd "$(dirname "$0")"\n' + test_sh)
        (self.root / "test.sh").chmod(0o755)
        (self.build / "CTestTestfile.cmake").write_text(entries_file(entries))

    def ci_run(self):
        environment = dict(os.environ)
        environment.pop("CI", None)
        return subprocess.run([str(self.root / ".ci" / "run")], capture_output=True, text=True,
                              timeout=120, env=environment)

    def slow_entries(self, log, build):
        result = subprocess.run(["python3", str(ROOT / "tools" / "ci" / "slow_entries.py"), str(log),
                                 str(build)], capture_output=True, text=True, timeout=120)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        return result.stdout

    def test_a_failed_run_keeps_its_log_and_its_times_through_a_listing_in_the_middle(self):
        # An entry lists the build's entries while the run goes on, as ci.entry_environment does:
        # CTest writes the build's LastTest.log anew for it.
        test_sh = f'ctest --test-dir build/test --output-on-failure "$@" || exit {SUITE_FAILED}\n'
        self.stand_in(test_sh, {
            "passes": ("exit 0", 60),
            "lists": ("ctest --test-dir . --show-only >/dev/null", 60),
            "fails": ("echo stand-in failure; exit 1", 60),
        })
        result = self.ci_run()
        said = result.stdout + result.stderr
        self.assertEqual(result.returncode, SUITE_FAILED, said)
        kept = (self.logs / "FullRun.log").read_text()
        self.assertRegex(kept, r"Test +#\d+: fails .*Failed")
        self.assertIn("stand-in failure", kept)
        self.assertIn("slow entries: none used more than a third of its time-out (3 timed)", said)

    def test_a_suite_that_fails_before_testing_leaves_no_log_of_an_earlier_run(self):
        self.stand_in("echo the build failed >&2\nexit 3\n", {"passes": ("exit 0", 60)})
        self.logs.mkdir(parents=True)
        (self.logs / "FullRun.log").write_text(
            "1/1 Test #1: earlier ....   Passed   59.00 sec\n")
        result = self.ci_run()
        said = result.stdout + result.stderr
        self.assertEqual(result.returncode, 3, said)
        self.assertFalse((self.logs / "FullRun.log").exists())
        self.assertNotIn("slow entries", said)

    def test_the_report_names_exactly_the_entries_past_a_third_of_their_time_out(self):
        # {name: (time-out, seconds the test says it took)}
        entries = {
            "just_under": (30, 9.9),
            "just_over": (30, 10.1),
            "near_the_end": (30, 29.0),
            "long_but_allowed": (300, 99.0),
            "no_time_out": (None, 500.0),
        }
        self.stand_in("", {name: ("exit 0", limit) for name, (limit, _) in entries.items()})
        run_log = self.root / "FullRun.log"
        subprocess.run(["ctest", "--test-dir", str(self.build), "--output-log", str(run_log)],
                       capture_output=True, timeout=120, check=True)

        # Each entry's line, its time set to the test's.
        def set_time(match):
            return f"{match.group(1)} {entries[match.group(2)][1]:7.2f} sec"
        log, count = re.subn(r"^(\s*\d+/\d+ Test +#\d+: (\w+) .*?)\s+[0-9.]+ sec$", set_time,
                             run_log.read_text(), flags=re.MULTILINE)
        self.assertEqual(count, len(entries))
        run_log.write_text(log)

        said = self.slow_entries(run_log, self.build)
        named = re.findall(r"^  (\w+): ", said, re.MULTILINE)
        self.assertEqual(named, ["near_the_end", "just_over"], said)
        self.assertIn("  just_over: 10 s of 30 s (34%)", said)

        # None past a third.
        quiet = re.sub(r"[0-9.]+ sec$", "1.00 sec", log, flags=re.MULTILINE)
        run_log.write_text(quiet)
        self.assertIn("slow entries: none used more than a third of its time-out (5 timed)",
                      self.slow_entries(run_log, self.build))


if __name__ == "__main__":
    unittest.main()
