#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Zavotrin developers
# SPDX-License-Identifier: MIT

"""release/publish and release/sign-release stopped as they put a release
folder in place (tests/system/release/stopped_publish.py): TERM to the
script, INT to its whole process group as a terminal's Ctrl-C sends it, or
KILL to the group, just after the rename, and KILL just before it. Each time
the folder is the old release whole or the new one whole, and nothing is left
beside it but, after KILL, a hidden folder of its name, which the next
sign-release removes. publish runs on small folders, under a caller's traps
as the release's, over an earlier release of the same version and where
there is none; sign-release on a copy of a small unsigned release as
release/release lays one out, with an OpenPGP key made for the test (GnuPG's
clock stands still, so that every run makes the same signatures).
And publish run to its end: the new release whole, no file of an earlier one
left, every file and folder of it synced to the disk before the rename and
the parent folder after it; what it refuses, a file system without
RENAME_EXCHANGE among them, said in one line, the folder as it was; and
sign-release whose publish is refused leaves the unsigned release as it was.
  stopped_publish_test.py --script release/sign-release --cc cc"""

import argparse
import os
import pathlib
import secrets
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

from sign_release import SCRIPTS, GnuPG, Scratch, contents, output_of, sign_release, unsigned_release, with_keys

sys.path.insert(0, str(SCRIPTS.parent / "tests" / "system" / "release"))
import stopped_publish
from stopped_publish import compiled_shim, listing, staging_name

# Each signal, and when it comes.
STOPS = (("TERM", "after"), ("INT", "after"), ("KILL", "after"), ("KILL", "before"))
# publish under traps as release/release and sign-release set them.
TRAPPED = 'trap "exit 130" INT; trap "exit 143" HUP TERM; "$0" "$@"'
WINGET = "winget/manifests/z/Zavotrin/Zavotrin/1.0"
# An earlier build of 1.0 and a later one: the later lacks a package and a
# folder of the earlier's.
OLD = {"zavotrin-1.0.tar.xz": "the upstream tarball\n", "zavotrin_1.0-1_amd64.deb": "the first revision\n",
       f"{WINGET}/Zavotrin.Zavotrin.yaml": "1.0-1\n", "scoop/zavotrin.json": "1.0-1\n"}
NEW = {"zavotrin-1.0.tar.xz": "the upstream tarball\n", "zavotrin_1.0-2_amd64.deb": "the second revision\n",
       f"{WINGET}/Zavotrin.Zavotrin.yaml": "1.0-2\n"}


def release_folder(folder, files):
    """A release in FOLDER: FILES ({path: text}) and their SHA256SUMS."""
    for name, text in files.items():
        (folder / name).parent.mkdir(parents=True, exist_ok=True)
        (folder / name).write_text(text)
    (folder / "SHA256SUMS").write_text(output_of("sha256sum", "--", *files, cwd=folder))
    return folder


def staged_beside(target, release):
    """A copy of RELEASE beside TARGET, named as the release names one."""
    staged = target.parent / f".{target.name}.{secrets.token_hex(3)}"
    shutil.copytree(release, staged)
    return staged


class Publish(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = pathlib.Path(tempfile.mkdtemp(prefix="zavotrin-publish.")).resolve()
        cls.old = release_folder(cls.scratch / "old", OLD)
        cls.new = release_folder(cls.scratch / "new", NEW)
        cls.shim = compiled_shim(cls.scratch, cls.options.cc)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch)

    def dist(self, earlier):
        """A new DIST, holding EARLIER, if any, as its 1.0: its 1.0."""
        target = pathlib.Path(tempfile.mkdtemp(prefix="dist-", dir=self.scratch)) / "1.0"
        if earlier:
            shutil.copytree(earlier, target)
        return target

    def earlier_releases(self):
        return ("where there is none", None), ("over an earlier one of its version", self.old)

    def test_a_release_is_published_whole_and_synced(self):
        for row, earlier in self.earlier_releases():
            with self.subTest(row):
                target = self.dist(earlier)
                staged = staged_beside(target, self.new)
                record = target.parent.with_name(f"{target.parent.name}.record")
                run = subprocess.run([SCRIPTS / "publish", staged, target], capture_output=True, text=True,
                                     env={**os.environ, "LD_PRELOAD": str(self.shim),
                                          "ZAVOTRIN_SYNC_RECORD": str(record)})
                self.assertEqual((run.returncode, run.stderr), (0, ""))
                self.assertEqual(listing(target), listing(self.new))
                self.assertEqual(os.listdir(target.parent), ["1.0"])
                lines = record.read_text().splitlines()
                renames = [line for line in lines if line.startswith("rename ")]
                self.assertEqual(renames, [f"rename {staged} {target}"])
                at = lines.index(renames[0])
                synced_before = {line.removeprefix("sync ") for line in lines[:at] if line.startswith("sync ")}
                every = {str(staged)} | {str(staged / path) for path in listing(self.new)}
                self.assertEqual(every - synced_before, set(), "not on the disk before the rename")
                self.assertIn(f"sync {target.parent}", lines[at + 1:])

    def test_a_stopped_publish_leaves_a_whole_release(self):
        for row, earlier in self.earlier_releases():
            for name, when in STOPS:
                with self.subTest(f"{name} {when} the rename, {row}"):
                    target = self.dist(earlier)
                    staged = staged_beside(target, self.new)
                    command = ["sh", "-c", TRAPPED, SCRIPTS / "publish", staged, target]
                    self.assertEqual(stopped_publish.problems(name, target, earlier, self.new, command,
                                                              cc=self.options.cc, when=when), [])

    def test_what_it_refuses_leaves_the_folder_as_it_was(self):
        def earlier(target):
            shutil.copytree(self.old, target)

        def symbolic_link(target):
            shutil.copytree(self.old, target.with_name("elsewhere"))
            target.symlink_to("elsewhere")

        no_exchange = {"LD_PRELOAD": str(self.shim), "ZAVOTRIN_NO_EXCHANGE": "1"}
        rows = [("a file system without RENAME_EXCHANGE", earlier, "beside", no_exchange,
                 "the file system of {target} cannot swap two folders (RENAME_EXCHANGE); {target} is as it was"),
                ("a symbolic link for the folder", symbolic_link, "beside", {},
                 "{target} is not a folder; it is as it was"),
                ("no staged folder", earlier, "absent", {}, "{staged} is not a folder"),
                ("the folder itself as the staged one", earlier, "itself", {}, "{staged} is {target} itself; "
                 "it is as it was")]
        shm = pathlib.Path("/dev/shm")
        if shm.is_dir() and os.access(shm, os.W_OK) and shm.stat().st_dev != self.scratch.stat().st_dev:
            rows.append(("a staged folder on another file system", earlier, "elsewhere", {},
                         "cannot rename {staged} to {target}: Invalid cross-device link; {target} is as it was"))
        for row, make, staging, environment, said in rows:
            with self.subTest(row):
                target = self.dist(None)
                make(target)
                before = listing(target), sorted(os.listdir(target.parent))
                if staging == "elsewhere":
                    staged = pathlib.Path(tempfile.mkdtemp(dir=shm)) / "1.0"
                    self.addCleanup(shutil.rmtree, staged.parent)
                    shutil.copytree(self.new, staged)
                elif staging == "beside":
                    staged = staged_beside(target, self.new)
                elif staging == "itself":
                    staged = target
                else:
                    staged = target.with_name(".1.0.absent")
                run = subprocess.run([SCRIPTS / "publish", staged, target], capture_output=True, text=True,
                                     env={**os.environ, **environment})
                self.assertEqual((run.returncode, run.stderr),
                                 (1, f"publish: {said.format(target=target, staged=staged)}\n"))
                beside = [staged.name] if staging == "beside" else []
                self.assertEqual((listing(target), sorted(os.listdir(target.parent))),
                                 (before[0], sorted(before[1] + beside)))
                if staging in ("beside", "elsewhere"):
                    self.assertEqual(listing(staged), listing(self.new), "the staged release is its caller's")


class StoppedSignRelease(unittest.TestCase):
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

    def left_beside(self, folder):
        return sorted(entry for entry in os.listdir(folder.parent) if staging_name(folder).fullmatch(entry))

    def test_a_stopped_signing_leaves_a_whole_release(self):
        self.assertEqual((self.signing.returncode, self.signing.stderr), (0, ""))
        for name, when in STOPS:
            with self.subTest(f"{name} {when} the rename"):
                folder = self.scratch.copy_of(self.unsigned)
                self.assertEqual(stopped_publish.problems(name, folder, self.unsigned, self.signed,
                                                          [self.options.script, str(folder)],
                                                          env=with_keys(ZAVOTRIN_SIGNING_KEY=self.key),
                                                          cc=self.options.cc, when=when), [])
                if name == "KILL":
                    self.assertEqual(len(self.left_beside(folder)), 1)
                    # Signed again, with the folder's own mode, the killed run's folder gone.
                    folder.chmod(0o750)
                    again = sign_release(self.options.script, folder, ZAVOTRIN_SIGNING_KEY=self.key)
                    self.assertEqual((again.returncode, again.stderr), (0, ""))
                    self.assertEqual(contents(folder), contents(self.signed))
                    self.assertEqual((folder.stat().st_mode & 0o777, self.left_beside(folder)), (0o750, []))

    def test_a_refused_publish_leaves_the_unsigned_release(self):
        folder = self.scratch.copy_of(self.unsigned)
        beside = sorted(os.listdir(folder.parent))
        with tempfile.TemporaryDirectory() as build:
            run = sign_release(self.options.script, folder, ZAVOTRIN_SIGNING_KEY=self.key,
                               LD_PRELOAD=str(compiled_shim(build, self.options.cc)), ZAVOTRIN_NO_EXCHANGE="1")
        self.assertEqual(run.returncode, 1)
        self.assertRegex(run.stderr, r"\Apublish: the file system of .* cannot swap two folders .*\n\Z")
        self.assertEqual(contents(folder), contents(self.unsigned))
        self.assertEqual(sorted(os.listdir(folder.parent)), beside)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--script", required=True)
    parser.add_argument("--cc", required=True)
    Publish.options = StoppedSignRelease.options = parser.parse_args()
    loader = unittest.TestLoader()
    suite = unittest.TestSuite(loader.loadTestsFromTestCase(case) for case in (Publish, StoppedSignRelease))
    return 0 if unittest.TextTestRunner(verbosity=2).run(suite).wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
