#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Zavotrin developers
# SPDX-License-Identifier: MIT

"""sign-release stopped by a signal while it puts the signed files in place
(tests/system/release/stopped_publish.py): TERM to the script, and INT to its
whole process group, as a terminal's Ctrl-C, each on a copy of a small
unsigned release as release/release lays one out, with an OpenPGP key made
for the test. The status must be the signal's, and the folder the unsigned
release whole or the signed one whole, as a run without a signal leaves it:
GnuPG's clock stands still, so that every run makes the same signatures.
And release/publish itself, under a caller's traps as the release's, over an
earlier release whose manifests' folders hold another version: the new
release whole, its folders' files renamed in too, the old version's gone.
  stopped_publish_test.py --script release/sign-release --cc cc"""

import shutil
import sys
import time
import unittest

from sign_release import SCRIPTS, GnuPG, Scratch, run_case, sign_release, unsigned_release, with_keys
from release_manifests_test import ZIPS, small_release

sys.path.insert(0, str(SCRIPTS.parent / "tests" / "system" / "release"))
import stopped_publish


class StoppedPublish(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = Scratch()
        cls.gnupg = GnuPG(cls.scratch.path, "")
        cls.key = cls.gnupg.new_key("Zavotrin test signer <signer@example.org>")
        (cls.gnupg.home / "gpg.conf").write_text(f"faked-system-time {int(time.time())}!\n")
        cls.unsigned = unsigned_release(cls.scratch.path / "unsigned", "1.0", signing_key=GnuPG.public_key(cls.key))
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

    def test_a_signal_during_the_publish_of_folders_leaves_a_whole_release(self):
        new = small_release(self.scratch.path / "manifests-new")
        old = self.scratch.copy_of(new)
        shutil.rmtree(old / "winget/manifests/z/Zavotrin/Zavotrin/1.0.0.1")
        for name in ZIPS.values():
            (old / name).rename(old / name.replace("1.0.0.1", "0.9"))
        (old / "winget/manifests/z/Zavotrin/Zavotrin/0.9").mkdir()
        (old / "winget/manifests/z/Zavotrin/Zavotrin/0.9/Zavotrin.Zavotrin.yaml").write_text("0.9\n")
        for folder in (old, new):
            (folder / "notes.txt").write_text("a file of the user's\n")
        script = 'trap "exit 130" INT; trap "exit 143" TERM; "$0" "$@"'
        for name in ("TERM", "INT"):
            with self.subTest(name):
                folder = self.scratch.copy_of(old)
                staged = self.scratch.copy_of(new)
                (staged / "notes.txt").unlink()
                command = ["sh", "-c", script, str(SCRIPTS / "publish"), str(staged), str(folder),
                           "Zavotrin-*-win*.zip SHA256SUMS SHA256SUMS.asc winget scoop"]
                self.assertEqual(stopped_publish.problems(name, folder, old, new, command, cc=self.options.cc), [])


if __name__ == "__main__":
    run_case(StoppedPublish, "--script", "--cc")
