#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Zavotrin developers
# SPDX-License-Identifier: MIT

"""sign-release over a whole unsigned release, as release/release makes one,
on a copy of it, with keys made for the test: a PKCS#12 file whose password
comes in a file, and an OpenPGP key whose passphrase a stub pinentry gives.
Afterwards every zip's Zavotrin.exe verifies with the certificate and gives
back the unsigned executable without its signature, every .dsc, .changes and
.buildinfo file, SHA256SUMS.asc and the upstream tarball's detached signature
(the orig tarball's the same) verify with the key, a key that the tree's
debian/upstream/signing-key.asc does not hold is said in one line on stderr,
SHA256SUMS lists the
same files with their new checksums, and the bill of materials and the
winget and Scoop manifests, written anew, pass tests/system/release/sbom_test.py
and manifests_test.py against the signed files, the manifests naming the
URLs they named before; and Debian unstable's uscan, through debian/watch,
finds the signed release where its release pages would be and checks the
upstream tarball's signature with the key (uscan-finds-release).
  signed_release_test.py --release DIR [--script release/sign-release]"""

import argparse
import hashlib
import json
import pathlib
import re
import shutil
import subprocess
import sys
import unittest
import zipfile

from authenticode_test import Authenticode
from sign_release import SCRIPTS, GnuPG, ReleaseChecks, Scratch, contents, gpgv, listed_in_sums, output_of, sign_release

PASSWORD = "p12-whole-release-3e0b"
MANIFESTS = ("winget/", "scoop/")
PASSPHRASE = "openpgp-whole-release-71c2"
options = None


class SignedRelease(ReleaseChecks):
    @classmethod
    def setUpClass(cls):
        cls.scratch = Scratch()
        cls.unsigned = pathlib.Path(options.release)
        cls.folder = cls.scratch.copy_of(cls.unsigned)
        cls.before = contents(cls.folder)
        cls.listed = listed_in_sums(cls.folder)
        keys = cls.scratch.path / "keys"
        keys.mkdir()
        cls.certificate = Authenticode.self_signed(keys, "signer")
        output_of("openssl", "pkcs12", "-export", "-inkey", keys / "signer.key", "-in", cls.certificate,
                  "-out", keys / "signer.p12", "-passout", f"pass:{PASSWORD}")
        password_file = keys / "password"
        password_file.write_text(PASSWORD + "\n")
        password_file.chmod(0o600)
        cls.gnupg = GnuPG(cls.scratch.path, PASSPHRASE)
        key = cls.gnupg.new_key("Zavotrin test signer <signer@example.org>", PASSPHRASE)
        cls.keyring = cls.gnupg.keyring_of(key, cls.scratch.path / "signer.gpg")
        cls.public_key = cls.scratch.path / "signer.asc"
        cls.public_key.write_bytes(GnuPG.public_key(key))
        cls.signing = sign_release(options.script, cls.folder, ZAVOTRIN_SIGNING_KEY=key,
                                   ZAVOTRIN_AUTHENTICODE=str(keys / "signer.p12"),
                                   ZAVOTRIN_AUTHENTICODE_PASSWORD_FILE=str(password_file))

    @classmethod
    def tearDownClass(cls):
        GnuPG.stop_agent()
        cls.scratch.cleanup()

    def test_signed(self):
        # The test's key is never the one the tree holds, if it holds one.
        self.assertEqual(self.signing.returncode, 0, self.signing.stderr)
        self.assertRegex(self.signing.stderr, r"\Asign-release: [^\n]*debian/upstream/signing-key\.asc[^\n]*\n\Z")
        after = contents(self.folder)
        (tarball,) = [name for name in after if re.fullmatch(r"zavotrin-[^_]*\.tar\.xz", name)]
        orig = "zavotrin_" + tarball.removeprefix("zavotrin-").replace(".tar.xz", ".orig.tar.xz")
        self.assertEqual(sorted(after), sorted(list(self.before) + ["SHA256SUMS.asc", f"{tarball}.asc", f"{orig}.asc"]))
        self.assertEqual(after[f"{tarball}.asc"], after[f"{orig}.asc"])
        checked = gpgv(self.keyring, self.folder / f"{tarball}.asc", self.folder / tarball)
        self.assertEqual(checked.returncode, 0, checked.stderr)
        self.assertEqual(len([name for name in after if name.endswith(".zip")]), 2)
        for name in sorted(after):
            with self.subTest(file=name):
                if name.endswith((".dsc", ".changes", ".buildinfo")):
                    checked = gpgv(self.keyring, self.folder / name)
                    self.assertEqual(checked.returncode, 0, checked.stderr)
                elif name.endswith(".zip"):
                    self.assert_signed_executable(name)
                elif name not in ("SHA256SUMS", "SHA256SUMS.asc") and not name.endswith((".spdx.json", ".tar.xz.asc")) \
                        and not name.startswith(MANIFESTS):
                    self.assertEqual(after[name], self.before[name], "changed without being signed")
        checked = gpgv(self.keyring, self.folder / "SHA256SUMS.asc", self.folder / "SHA256SUMS")
        self.assertEqual(checked.returncode, 0, checked.stderr)
        self.assert_checksums_and_bill_of_materials_of(self.folder, self.listed)

    def assert_signed_executable(self, name):
        with zipfile.ZipFile(self.folder / name) as signed_zip, zipfile.ZipFile(self.unsigned / name) as unsigned_zip:
            signed, unsigned = signed_zip.read("Zavotrin.exe"), unsigned_zip.read("Zavotrin.exe")
        self.assertNotEqual(signed, unsigned)
        executable = self.scratch.path / "signed.exe"
        removed = self.scratch.path / "removed.exe"
        executable.write_bytes(signed)
        removed.unlink(missing_ok=True)
        verified = subprocess.run(["osslsigncode", "verify", "-CAfile", self.certificate, "-in", executable],
                                  capture_output=True, text=True)
        self.assertEqual(verified.returncode, 0, verified.stdout + verified.stderr)
        output_of("osslsigncode", "remove-signature", "-in", executable, "-out", removed)
        self.assertEqual(hashlib.sha256(removed.read_bytes()).hexdigest(), hashlib.sha256(unsigned).hexdigest())

    def test_manifests_of_the_signed_release(self):
        manifests = {name: text for name, text in contents(self.folder).items() if name.startswith(MANIFESTS)}
        self.assertTrue(manifests)
        before = self.before
        for name, text in manifests.items():
            with self.subTest(manifest=name):
                unsigned = before[name].decode()
                for zip_name in (name for name in before if name.endswith(".zip")):
                    unsigned = unsigned.replace(hashlib.sha256(before[zip_name]).hexdigest(),
                                                hashlib.sha256((self.folder / zip_name).read_bytes()).hexdigest())
                self.assertEqual(text.decode(), unsigned, "other than the zips' hashes changed")
        homepage, releases = self.home_of(self.unsigned)
        checked = subprocess.run(["/usr/bin/python3", SCRIPTS.parent / "tests/system/release/manifests_test.py",
                                  self.folder, "--homepage", homepage, "--releases", releases],
                                 capture_output=True, text=True)
        self.assertEqual(checked.returncode, 0, checked.stdout[-4000:] + checked.stderr[-4000:])

    @staticmethod
    def home_of(folder):
        """The home the unsigned release was made for, as its Scoop manifest names it."""
        scoop = json.loads((folder / "scoop/zavotrin.json").read_text())
        pattern = scoop["autoupdate"]["architecture"]["64bit"]["url"]
        return scoop["homepage"], pattern.rsplit("/", 1)[0].replace("$version", "VERSION") + "/"

    def test_uscan_finds_the_signed_release(self):
        found = subprocess.run([SCRIPTS.parent / "tests/system/signing/uscan-finds-release", self.folder,
                                self.public_key, SCRIPTS.parent], capture_output=True, text=True)
        print("".join(line for line in found.stdout.splitlines(keepends=True) if line.startswith(("ok ", "FAIL "))),
              end="", file=sys.stderr)
        self.assertEqual(found.returncode, 0, found.stdout[-4000:] + found.stderr[-4000:])

    def test_bill_of_materials_of_the_signed_release(self):
        checked = subprocess.run(["/usr/bin/python3", SCRIPTS.parent / "tests/system/release/sbom_test.py",
                                  self.folder, "--notices-script", SCRIPTS.parent / "cmake" / "third-party-notices"],
                                 capture_output=True, text=True)
        self.assertEqual(checked.returncode, 0, checked.stderr[-4000:])


def main():
    global options
    parser = argparse.ArgumentParser()
    parser.add_argument("--release", required=True)
    parser.add_argument("--script", default=str(SCRIPTS / "sign-release"))
    options = parser.parse_args()
    if not shutil.which("osslsigncode") or not shutil.which("gpg"):
        sys.exit("signed_release_test: osslsigncode and gpg are needed (scripts/install-deps sign)")
    result = unittest.TextTestRunner(verbosity=2).run(unittest.TestLoader().loadTestsFromTestCase(SignedRelease))
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
