#!/usr/bin/env python3
"""The README's commands that run a program by hand, not through the test runner, run in CI's
README check (tools/readme/check_test_commands.py) in the surroundings of a suite's entry: they
write nothing in the home of the user who runs the check and never reach the session bus. The
check runs here as CI runs it, on those commands, with a home and a bus of the test's own in
the places of the user's, which the test then inspects.

Usage: test_readme_commands.py BUILD_DIR
"""
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
BUILD = Path(sys.argv[1]).resolve()
CHECK = ROOT / "tools" / "readme" / "check_test_commands.py"
sys.path.insert(0, str(CHECK.parent))
import check_test_commands  # noqa: E402


def by_hand():
    """The README's commands that do not go through the test runner, on this build."""
    readme = (ROOT / "README.md").read_text()
    return [command.replace("build/test/", f"{BUILD}/")
            for command in check_test_commands.commands(check_test_commands.tests_section(readme))
            if not check_test_commands.runs_entries(command)]


class ReadmeCommandsTest(unittest.TestCase):
    def test_a_command_run_by_hand_writes_nothing_in_the_users_home_nor_reaches_the_bus(self):
        commands = by_hand()
        self.assertTrue(any("--script" in command for command in commands), commands)
        scratch = Path(tempfile.mkdtemp(prefix="readme-commands-"))
        self.addCleanup(shutil.rmtree, scratch, ignore_errors=True)
        readme = scratch / "README.md"
        readme.write_text("## Tests\n\n```sh\n" + "\n".join(commands) + "\n```\n")
        home = scratch / "home"
        home.mkdir()
        # The user's session bus: a socket that takes connections and never answers.
        bus = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.addCleanup(bus.close)
        bus.bind(str(scratch / "bus"))
        bus.listen(16)

        environment = {name: value for name, value in os.environ.items()
                       if not name.startswith("XDG_")}
        environment.update(HOME=str(home), DBUS_SESSION_BUS_ADDRESS=f"unix:path={scratch}/bus")
        result = subprocess.run(["python3", str(CHECK), "--readme", str(readme), "--build",
                                 str(BUILD)], env=environment, capture_output=True, text=True,
                                timeout=540)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertEqual(sorted(home.rglob("*")), [])
        bus.setblocking(False)
        with self.assertRaises(BlockingIOError, msg="a command connected to the session bus"):
            bus.accept()

    def test_a_command_past_its_limit_is_killed_with_what_it_started(self):
        # A hang guard: a check that waited for the command's own end would wait ten minutes.
        def hung(*_):
            raise AssertionError("the check waited past the command's limit")
        signal.signal(signal.SIGALRM, hung)
        self.addCleanup(signal.alarm, 0)
        signal.alarm(120)
        # The background sleep holds the output open after the shell is gone.
        returncode, _ = check_test_commands.run("sleep 600 & sleep 600", str(BUILD), limit=2)
        self.assertIsNone(returncode)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
