#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Zavotrin developers
# SPDX-License-Identifier: MIT

"""sign-release stopped by a signal while it puts the signed files in place
(tests/system/release/stopped_publish.py): TERM to the script, and INT to its
whole process group, as a terminal's Ctrl-C, each on a copy of a small
unsigned release as scripts/release lays one out, with an OpenPGP key made
for the test. The status must be the signal's, and the folder the unsigned
release whole or the signed one whole, as a run without a signal leaves it:
GnuPG's clock stands still, so that every run makes the same signatures.
  stopped_publish_test.py --script scripts/sign-release --cc cc"""

import sys
import time
import unittest

from sign_release import SCRIPTS, GnuPG, Scratch, run_case, sign_release, unsigned_release, with_keys

sys.path.insert(0, str(SCRIPTS.parent / "tests" / "system" / "release"))
import stopped_publish


class StoppedPublish(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = Scratch()
        cls.gnupg = GnuPG(cls.scratch.path, "")
        cls.key = cls.gnupg.new_key("Zavotrin test signer <signer@example.org>")
        (cls.gnupg.home / "gpg.conf").write_text(f"faked-system-time {int(time.time())}!\n")
        cls.unsigned = unsigned_release(cls.scratch.path / "unsigned", "1.0")
        cls.signed = cls.scratch.copy_of(cls.unsigned)
        cls.signing = sign_release(cls.options.script, cls.signed, ZAVOTRIN_SIGNING_KEY=cls.key)

    @classmethod
    def tearDownClass(cls):
        GnuPG.stop_agent()
        cls.scratch.cleanup()

    def test_a_signal_during_the_publish_leaves_a_whole_release(self):
        self.assertEqual((self.signing.returncode, self.signing.stderr), (0, ""))
        for name, whom in (("TERM", "the script"), ("INT", "its process group")):
            with self.subTest(f"{name} to {whom}"):
                folder = self.scratch.copy_of(self.unsigned)
                self.assertEqual(stopped_publish.problems(name, folder, self.unsigned, self.signed,
                                                          [self.options.script, str(folder)],
                                                          env=with_keys(ZAVOTRIN_SIGNING_KEY=self.key),
                                                          cc=self.options.cc), [])


if __name__ == "__main__":
    run_case(StoppedPublish, "--script", "--cc")
