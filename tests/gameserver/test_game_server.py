#!/usr/bin/env python3
"""The demo game server's command line: started as ./run.sh and the tests start it, driven
through its standard input."""

import os
import subprocess
import sys
import unittest

SERVER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools",
                      "game-server", "game_server.py")


class CommandLineTest(unittest.TestCase):
    def run_commands(self, lines):
        """Runs the server with the given command lines; its output and error lines."""
        done = subprocess.run([sys.executable, SERVER, "--port", "0"],
                              input="".join(line + "\n" for line in lines),
                              capture_output=True, text=True, timeout=60)
        self.assertEqual(done.returncode, 0, done.stderr)
        return done.stdout.splitlines(), done.stderr

    def test_arguments_that_are_no_numbers_get_a_usage_line(self):
        # Without a client the counted commands are refused before their argument is read;
        # the argument is checked first, so each gets its usage line and the server goes on.
        output, errors = self.run_commands(
            ["split abc", "merged 1.5", "sequence -", "stats x", "split", "stats"])
        self.assertEqual(errors, "")
        self.assertIn("ERR split abc: usage: split <n>", output)
        self.assertIn("ERR merged 1.5: usage: merged <n>", output)
        self.assertIn("ERR sequence -: usage: sequence <n>", output)
        self.assertIn("ERR stats x: usage: stats", output)
        self.assertIn("ERR split: usage: split <n>", output)
        self.assertIn("STATS frames=0 violations=0", output)

    def test_help_lists_every_command(self):
        output, errors = self.run_commands(["help"])
        self.assertEqual(errors, "")
        text = "\n".join(output)
        for command in ["fixture", "split <n>", "merged <n>", "sequence <n>", "big", "empty",
                        "one", "negative", "unknown", "oversize", "truncated-field",
                        "string-beyond", "truncated-frame", "truncated-id", "close", "stats",
                        "quit", "help"]:
            self.assertIn(command, text)
        self.assertIn("OK help", output)


if __name__ == "__main__":
    unittest.main()
