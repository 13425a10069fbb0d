#!/usr/bin/env python3
"""Every CTest entry of the build, whichever folder added it, runs with the surroundings the
suite promises (tavrin_entry_environment in tests/CMakeLists.txt): two drawing threads, a
session bus address that goes nowhere, the leak suppressions, and a home of its own in the
build tree with the XDG folders inside it. Read from CTest's own listing of the entries.

Usage: test_entry_environment.py CTEST BUILD_DIR
"""
import json
import subprocess
import sys
import unittest
from pathlib import Path

CTEST, BUILD = sys.argv[1], Path(sys.argv[2]).resolve()
XDG_FOLDERS = {
    "XDG_DATA_HOME": ".local/share",
    "XDG_CONFIG_HOME": ".config",
    "XDG_CACHE_HOME": ".cache",
    "XDG_STATE_HOME": ".local/state",
}


def entries():
    """{entry name: {variable: value}} of every entry CTest lists for the build."""
    listing = subprocess.run(
        [CTEST, "--show-only=json-v1", "--test-dir", str(BUILD)],
        check=True,
        capture_output=True,
        text=True,
        timeout=120,
    ).stdout
    found = {}
    for test in json.loads(listing)["tests"]:
        variables = {}
        for prop in test.get("properties", []):
            if prop["name"] == "ENVIRONMENT":
                for setting in prop["value"]:
                    name, _, value = setting.partition("=")
                    variables[name] = value
        found[test["name"]] = variables
    return found


class EntryEnvironmentTest(unittest.TestCase):
    def test_every_entry_runs_in_the_suites_surroundings(self):
        listed = entries()
        # The replays of the fuzz corpora are entries like the others.
        self.assertTrue(any(name.startswith("fuzz.") for name in listed), sorted(listed))
        homes = {}
        for name, variables in sorted(listed.items()):
            with self.subTest(entry=name):
                self.assertEqual(variables.get("LP_NUM_THREADS"), "2")
                bus = variables.get("DBUS_SESSION_BUS_ADDRESS", "")
                self.assertTrue(bus.startswith("unix:path=/nonexistent/"), bus)
                options = variables.get("LSAN_OPTIONS", "")
                self.assertTrue(options.startswith("suppressions='"), options)
                suppressions = Path(options.split("'")[1])
                self.assertTrue(suppressions.is_file(), suppressions)
                home = Path(variables.get("HOME", "/"))
                self.assertEqual(home.parent, BUILD / "test-home")
                self.assertEqual((home / "entry").read_text(), name + "\n")
                for variable, folder in XDG_FOLDERS.items():
                    self.assertEqual(variables.get(variable), str(home / folder), variable)
                self.assertNotIn(home, homes, f"shared with {homes.get(home)}")
                homes[home] = name


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
