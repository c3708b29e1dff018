#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026 The Zavotrin developers
# SPDX-License-Identifier: MIT

"""Every script that reads release/public-home reads it the same way: in a
copy of the source tree's release scripts, Debian files and manifest
checker, with a public-home of each case's, release/public-home-value,
release/home-files (Debian's files), release/manifests (the release's) and
tests/system/release/manifests_test.py (its default home) all take the same
home page, or all refuse the file with the same one line on stderr and
change nothing; ZAVOTRIN_HOMEPAGE and ZAVOTRIN_RELEASES stand for the file's
in a release's manifests and their check, never in Debian's files.
  public_home_test.py --source TREE"""

import argparse
import hashlib
import json
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import zipfile

SOURCE = None
COPIED = ["release/public-home-value", "release/home-files", "release/manifests", "debian/control",
          "debian/watch", "debian/upstream/metadata", "tests/system/release/manifests_test.py"]
HOMEPAGE = "https://home.example/"
OTHER = {"ZAVOTRIN_HOMEPAGE": "https://other.example/", "ZAVOTRIN_RELEASES": "https://other.example/r/VERSION/"}
VERSION = "1.0.0.1"
# The file but for its homepage line, which each case puts in place of HOME.
FILE = """# SPDX-FileCopyrightText: 2026 The Zavotrin developers
# SPDX-License-Identifier: MIT

# homepage=https://commented.example/
HOME
releases=https://home.example/releases/VERSION/
repository=https://home.example/git/zavotrin.git
repository_browser=https://home.example/git/zavotrin

bugs=https://home.example/bugs/
bug_submit=https://home.example/bugs/new
"""
NOT_BARE = re.escape(": a value is written bare, without quotes, spaces, $ or \\ (the file is data: no shell reads it)")

# name: (the homepage line, the environment, the home page of Debian's files
# (None: the file is refused), that of the release's manifests (None: they
# are refused), the one line of the refusal)
CASES = {
    "bare": (f"homepage={HOMEPAGE}", {}, HOMEPAGE, HOMEPAGE, None),
    "double quotes, as a shell takes them": (f'homepage="{HOMEPAGE}"', {}, None, None,
                                             r"release/public-home line 5: 'homepage=\"https://home\.example/\"'"
                                             + NOT_BARE),
    "single quotes": (f"homepage='{HOMEPAGE}'", {}, None, None, r"release/public-home line 5: .*" + NOT_BARE),
    "a space at its end": (f"homepage={HOMEPAGE} ", {}, None, None, r"release/public-home line 5: .*" + NOT_BARE),
    "a shell variable": ("homepage=$HOME", {}, None, None, r"release/public-home line 5: .*" + NOT_BARE),
    "a shell's export": (f"export homepage={HOMEPAGE}", {}, None, None,
                         r"release/public-home line 5: .* is neither NAME=VALUE nor a comment \(#\)"),
    "no value": ("homepage=", {}, None, None, r"release/public-home line 5: homepage has no value"),
    "no entry": ("", {}, None, None, r"release/public-home has no homepage= line"),
    "given twice": (f"homepage={HOMEPAGE}\nhomepage=https://twice.example/", {}, None, None,
                    r"release/public-home line 6: homepage again, given already on line 5"),
    # Every reader refuses the file, whatever it reads of it.
    "quotes in another entry": (f'homepage={HOMEPAGE}\nsecurity="https://home.example/security"', {}, None, None,
                                r"release/public-home line 6: .*" + NOT_BARE),
    "the environment's home": (f"homepage={HOMEPAGE}", OTHER, HOMEPAGE, OTHER["ZAVOTRIN_HOMEPAGE"], None),
    "the environment's home in quotes": (
        f"homepage={HOMEPAGE}", {**OTHER, "ZAVOTRIN_HOMEPAGE": '"https://other.example/"'}, HOMEPAGE, None,
        r"ZAVOTRIN_HOMEPAGE='\"https://other\.example/\"': a value is written bare, without quotes, spaces, \$ or \\$"),
    "an empty environment": (f"homepage={HOMEPAGE}", {"ZAVOTRIN_HOMEPAGE": "", "ZAVOTRIN_RELEASES": ""},
                             HOMEPAGE, HOMEPAGE, None),
}


def write_zip(path):
    with zipfile.ZipFile(path, "w") as archive:
        archive.writestr("Zavotrin.exe", b"MZ " + path.name.encode())


class PublicHome(unittest.TestCase):
    def setUp(self):
        self.temporary = tempfile.TemporaryDirectory()
        self.addCleanup(self.temporary.cleanup)

    def tree(self, homepage_line):
        """A tree of the scripts and files that read public-home, with the
        file of HOMEPAGE_LINE."""
        tree = pathlib.Path(tempfile.mkdtemp(dir=self.temporary.name))
        for name in COPIED:
            (tree / name).parent.mkdir(parents=True, exist_ok=True)
            shutil.copy2(SOURCE / name, tree / name)
        (tree / "release/public-home").write_text(FILE.replace("HOME\n", homepage_line + "\n" if homepage_line else ""))
        return tree

    @staticmethod
    def run_in(tree, command, env):
        environment = {name: value for name, value in os.environ.items() if not name.startswith("ZAVOTRIN_")}
        return subprocess.run(command, cwd=tree, env={**environment, **env}, capture_output=True, text=True)

    def refused(self, result, status, error, what):
        self.assertEqual(result.returncode, status, f"{what}: {result.stdout}{result.stderr}")
        self.assertRegex(result.stderr, rf"\Apublic-home-value: {error}\n\Z", what)

    def check_debian(self, tree, env, debian, error):
        value = self.run_in(tree, ["release/public-home-value", "homepage"], env)
        control = (tree / "debian/control").read_text()
        written = self.run_in(tree, ["release/home-files"], env)
        if debian is None:
            self.refused(value, 2, error, "public-home-value")
            self.refused(written, 2, error, "home-files")
            self.assertEqual((tree / "debian/control").read_text(), control, "home-files changed debian/control")
            return
        self.assertEqual((value.returncode, value.stdout, value.stderr), (0, debian + "\n", ""), "public-home-value")
        self.assertEqual(written.returncode, 0, f"home-files: {written.stderr}")
        self.assertIn(f"\nHomepage: {debian}\n", (tree / "debian/control").read_text(), "home-files")

    def check_release(self, tree, env, release, error):
        folder = tree / "dist"
        folder.mkdir()
        for bits in ("win64", "win32"):
            write_zip(folder / f"Zavotrin-{VERSION}-{bits}.zip")
        made = self.run_in(tree, ["release/manifests", folder], env)
        if release is None:
            self.refused(made, 1, error, "manifests")
            self.assertFalse((folder / "scoop").exists(), "manifests wrote a manifest")
            return
        self.assertEqual((made.returncode, made.stderr), (0, ""), "manifests")
        scoop = json.loads((folder / "scoop/zavotrin.json").read_text())
        self.assertEqual(scoop["homepage"], release, "manifests")
        names = [path.relative_to(folder) for path in sorted(folder.rglob("*")) if path.is_file()]
        (folder / "SHA256SUMS").write_text("".join(
            f"{hashlib.sha256((folder / name).read_bytes()).hexdigest()}  {name}\n" for name in names))
        # The checker's own default home, the one the release was made for.
        checked = self.run_in(tree, ["/usr/bin/python3", "tests/system/release/manifests_test.py", folder], env)
        self.assertEqual(checked.returncode, 0, f"manifests_test: {checked.stdout}{checked.stderr}")

    def test_cases(self):
        for name, (line, env, debian, release, error) in CASES.items():
            with self.subTest(name):
                tree = self.tree(line)
                self.check_debian(tree, env, debian, error)
                self.check_release(tree, env, release, error)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True, type=pathlib.Path)
    arguments, rest = parser.parse_known_args()
    SOURCE = arguments.source.resolve()
    unittest.main(argv=[sys.argv[0], *rest])
