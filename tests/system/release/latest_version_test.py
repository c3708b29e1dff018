#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026 The Zavotrin developers
# SPDX-License-Identifier: MIT

"""release/latest-version over a releases folder of each case's: LATEST names
the newest version released there, as dpkg orders versions, not as a list by
name does; an older release, the same one again or a fault leaves it as it
was; a new one is renamed into place (a reader holding the old file keeps
it), readable by all, and leaves no temporary file, not even one that a KILL
left.
  latest_version_test.py --script release/latest-version"""

import argparse
import os
import pathlib
import re
import stat
import subprocess
import sys
import tempfile
import unittest

SCRIPT = None
STALE = ".LATEST.Ab12Cd"

# name: (LATEST before, None for none; the version folders; the version
# released; the exit status; LATEST after; what it says, a line)
CASES = {
    "the first release": (None, ["1.0.0.1"], "1.0.0.1", 0, "1.0.0.1\n", "holds 1.0.0.1"),
    "a newer one": ("1.0.0.1\n", ["1.0.0.1", "1.0.0.2"], "1.0.0.2", 0, "1.0.0.2\n", "holds 1.0.0.2"),
    "an older one": ("1.0.0.2\n", ["1.0.0.1", "1.0.0.2"], "1.0.0.1", 0, "1.0.0.2\n",
                     "keeps 1.0.0.2, newer than 1.0.0.1"),
    "1.0.0.10 after 1.0.0.9": ("1.0.0.9\n", ["1.0.0.9", "1.0.0.10"], "1.0.0.10", 0, "1.0.0.10\n", "holds 1.0.0.10"),
    "1.0.0.9 after 1.0.0.10": ("1.0.0.10\n", ["1.0.0.9", "1.0.0.10"], "1.0.0.9", 0, "1.0.0.10\n",
                               "keeps 1.0.0.10, newer than 1.0.0.9"),
    "1.0.1 after 1.0.0.10": ("1.0.0.10\n", ["1.0.0.10", "1.0.1"], "1.0.1", 0, "1.0.1\n", "holds 1.0.1"),
    "the same one again": ("1.0.0.1\n", ["1.0.0.1"], "1.0.0.1", 0, "1.0.0.1\n", "holds 1.0.0.1 already"),
    "a version not published": ("1.0.0.1\n", ["1.0.0.1"], "1.0.0.2", 1, "1.0.0.1\n",
                                "has no folder 1.0.0.2: the release is published there first"),
    "no version": (None, ["1.0.0.1"], "../1.0.0.1", 1, None, "../1.0.0.1 is no version"),
    "LATEST holding no version": ("index.html\n", ["1.0.0.1"], "1.0.0.1", 1, "index.html\n",
                                  "holds no one version; put the newest version released in it, or remove it"),
    "LATEST of two lines": ("1.0.0.1\n1.0.0.2\n", ["1.0.0.1", "1.0.0.3"], "1.0.0.3", 1, "1.0.0.1\n1.0.0.2\n",
                            "holds no one version; put the newest version released in it, or remove it"),
}


class LatestVersion(unittest.TestCase):
    def test_cases(self):
        for name, (before, folders, version, status, after, said) in CASES.items():
            with self.subTest(name), tempfile.TemporaryDirectory() as temporary:
                dist = pathlib.Path(temporary) / "releases"
                for folder in folders:
                    (dist / folder).mkdir(parents=True)
                (dist / STALE).write_text("half a LATEST\n")
                latest = dist / "LATEST"
                if before is not None:
                    latest.write_text(before)
                    # A reader's hold on it: a file rewritten in place would change under it.
                    os.link(latest, dist / "held")
                result = subprocess.run([SCRIPT, dist, version], capture_output=True, text=True)
                self.assertEqual(result.returncode, status, result.stdout + result.stderr)
                shown = result.stdout if status == 0 else result.stderr
                self.assertRegex(shown, r"\Alatest-version: [^\n]*" + re.escape(said) + r"\n\Z")
                self.assertEqual(latest.read_text() if latest.exists() else None, after)
                written = after is not None and after != before
                if before is not None:
                    self.assertEqual((dist / "held").read_text(), before, "LATEST was rewritten in place")
                    self.assertEqual(os.path.samefile(latest, dist / "held"), not written)
                if written:
                    self.assertEqual(stat.S_IMODE(latest.stat().st_mode), 0o644)
                    self.assertEqual(sorted(path.name for path in dist.iterdir()),
                                     sorted([*folders, "LATEST", *(["held"] if before is not None else [])]))


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--script", required=True)
    arguments, rest = parser.parse_known_args()
    SCRIPT = arguments.script
    unittest.main(argv=[sys.argv[0], *rest])
