#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Zavotrin developers
# SPDX-License-Identifier: MIT

"""The Authenticode password comes one way only: given both
ZAVOTRIN_AUTHENTICODE_PASSWORD and ZAVOTRIN_AUTHENTICODE_PASSWORD_FILE,
release/release and release/sign-release (with a key configured, or none)
refuse with the same one line, and change nothing. The release refuses at
once, before it makes its work folder: TMPDIR is a file here, so that a
release that went further would stop there with another message, before any
build (it would build for real); its DIST is never made. And no program
the release runs before it stops there sees the password in its
environment, not even those that read its options (realpath).
  password_test.py --scripts release"""

import os
import pathlib
import shutil
import subprocess
import tempfile
import unittest

from sign_release import contents, run_case, with_keys

SAID = "ZAVOTRIN_AUTHENTICODE_PASSWORD and ZAVOTRIN_AUTHENTICODE_PASSWORD_FILE are both set; set one\n"


# Every program release/release runs before it makes its work folder, and a
# few more: each one here writes its environment to a log, then runs.
WATCHED = ("realpath", "dirname", "git", "dpkg-parsechangelog", "dpkg", "mktemp", "cut", "wc", "head",
           "paste", "sed", "grep", "cp", "mkdir", "rm", "tail", "cat", "ls", "id")


class Passwords(unittest.TestCase):
    def test_both_ways_refused_at_once(self):
        scripts = pathlib.Path(self.options.scripts)
        with tempfile.TemporaryDirectory(prefix="zavotrin-password.") as scratch:
            scratch = pathlib.Path(scratch)
            password = scratch / "password"
            password.write_text("from-the-file\n")
            (scratch / "not-a-folder").write_text("TMPDIR\n")
            release = scratch / "release"
            release.mkdir()
            (release / "SHA256SUMS").write_text("")
            before = contents(release)
            both = {"ZAVOTRIN_AUTHENTICODE_PASSWORD": "from-the-environment",
                    "ZAVOTRIN_AUTHENTICODE_PASSWORD_FILE": str(password)}
            rows = (("release", [scripts / "release", scratch / "dist"], {}),
                    ("sign-release", [scripts / "sign-release", release], {}),
                    ("sign-release", [scripts / "sign-release", release],
                     {"ZAVOTRIN_SIGNING_KEY": "0123456789ABCDEF0123456789ABCDEF01234567"}))
            for name, command, keys in rows:
                with self.subTest(command=name, keys=sorted(keys)):
                    environment = {**with_keys(**both, **keys), "TMPDIR": str(scratch / "not-a-folder")}
                    run = subprocess.run(command, env=environment, stdin=subprocess.DEVNULL, capture_output=True,
                                         text=True)
                    self.assertEqual((run.returncode, run.stdout, run.stderr), (1, "", f"{name}: {SAID}"))
                    self.assertFalse((scratch / "dist").exists())
                    self.assertEqual(contents(release), before)


    def test_no_program_sees_it(self):
        scripts = pathlib.Path(self.options.scripts)
        with tempfile.TemporaryDirectory(prefix="zavotrin-password.") as scratch:
            scratch = pathlib.Path(scratch)
            watched, log = scratch / "bin", scratch / "environments"
            watched.mkdir()
            for name in WATCHED:
                real = shutil.which(name, path="/usr/bin:/bin")
                if real:
                    (watched / name).write_text(f'#!/bin/sh\n/usr/bin/env >>"{log}"\nexec {real} "$@"\n')
                    (watched / name).chmod(0o755)
            (scratch / "not-a-folder").write_text("TMPDIR\n")
            tarball = scratch / "zavotrin-1.0.tar.xz"
            tarball.write_text("")
            environment = {**with_keys(ZAVOTRIN_AUTHENTICODE_PASSWORD="not-for-programs-1a2b"),
                           "PATH": f"{watched}:/usr/bin:/bin", "TMPDIR": str(scratch / "not-a-folder")}
            run = subprocess.run([scripts / "release", "--upstream-tarball", tarball, scratch / "dist"],
                                 env=environment, stdin=subprocess.DEVNULL, capture_output=True, text=True)
            self.assertNotEqual(run.returncode, 0, run.stderr)
            self.assertFalse((scratch / "dist").exists())
            seen = log.read_text()
            self.assertIn("\n", seen, "no watched program ran")
            self.assertFalse("not-for-programs-1a2b" in seen, "a program saw the password in its environment")


if __name__ == "__main__":
    run_case(Passwords, "--scripts")
