#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Zavotrin developers
# SPDX-License-Identifier: MIT

"""sign-release with an OpenPGP key, made for the test in a keyring of its own:
  - checksums: SHA256SUMS.asc is a detached signature that gpgv accepts with
    the key's public keyring, and rejects when another key made it;
  - artifacts: the .dsc, the .changes and the .buildinfo files of a tiny source
    and binary build (dpkg-buildpackage) are signed, gpgv accepts each, and
    each .changes lists the signed files' sizes and checksums; a second run
    changes nothing;
  - a key not in the keyring fails, and no key does nothing: the folder as it was.
  openpgp_test.py --script scripts/sign-release"""

import hashlib
import os
import subprocess
import unittest

from sign_release import Scratch, contents, output_of, run_case, sign_release


CONTROL = """Source: hello
Maintainer: Zavotrin Test <test@example.org>
Section: misc
Priority: optional
Standards-Version: 4.6.2

Package: hello
Architecture: all
Description: package made to be signed
 Nothing in it.
"""
CHANGELOG = """hello (1.0) unstable; urgency=medium

  * Made to be signed.

 -- Zavotrin Test <test@example.org>  Mon, 15 Dec 2025 09:00:00 +0000
"""
# A binary package without debhelper, so that the fixture builds in a second.
RULES = """#!/usr/bin/make -f
build build-arch build-indep:
binary binary-arch binary-indep:
\tmkdir -p debian/tmp/DEBIAN
\tdpkg-gencontrol -phello
\tdpkg-deb --build debian/tmp ..
clean:
\trm -rf debian/tmp debian/files
"""
# The checksum fields of a .changes, with the hash each names.
CHECKSUM_FIELDS = {"Files": "md5", "Checksums-Sha1": "sha1", "Checksums-Sha256": "sha256"}


def field_lines(text, field):
    """The continuation lines of FIELD in a control file's TEXT, each split in words."""
    lines, inside = [], False
    for line in text.splitlines():
        if inside and line.startswith(" "):
            lines.append(line.split())
        else:
            inside = line == f"{field}:"
    return lines


class OpenPgp(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = Scratch()
        cls.gnupg_home = cls.scratch.path / "gnupg"
        cls.gnupg_home.mkdir(mode=0o700)
        os.environ["GNUPGHOME"] = str(cls.gnupg_home)
        cls.signer = cls.new_key("Zavotrin test signer <signer@example.org>")
        cls.other = cls.new_key("Zavotrin test other <other@example.org>")
        cls.keyring = cls.scratch.path / "signer.gpg"
        exported = subprocess.run(["gpg", "--batch", "--export", cls.signer], capture_output=True, check=True)
        cls.keyring.write_bytes(exported.stdout)
        cls.built = cls.debian_build(cls.scratch.path / "build")

    @classmethod
    def tearDownClass(cls):
        subprocess.run(["gpgconf", "--kill", "all"], check=False)
        cls.scratch.cleanup()

    @staticmethod
    def new_key(user_id):
        """A new signing key without passphrase; its fingerprint."""
        output_of("gpg", "--batch", "--passphrase", "", "--quick-gen-key", user_id, "ed25519", "sign", "never")
        keys = output_of("gpg", "--batch", "--with-colons", "--list-secret-keys", user_id)
        return next(line.split(":")[9] for line in keys.splitlines() if line.startswith("fpr:"))

    @staticmethod
    def debian_build(folder):
        """A source and a binary build of a tiny package, as a release has them."""
        source = folder / "hello-1.0"
        (source / "debian" / "source").mkdir(parents=True)
        (source / "debian" / "source" / "format").write_text("3.0 (native)\n")
        (source / "debian" / "control").write_text(CONTROL)
        (source / "debian" / "changelog").write_text(CHANGELOG)
        (source / "debian" / "rules").write_text(RULES)
        (source / "debian" / "rules").chmod(0o755)
        for build in ("-S", "-b"):
            output_of("dpkg-buildpackage", build, "-us", "-uc", "-d", cwd=source)
        return sorted(path for path in folder.iterdir() if path.is_file())

    def gpgv(self, *files):
        return subprocess.run(["gpgv", "--keyring", self.keyring, *files], capture_output=True, text=True)

    def test_checksums_signed_by_the_key_only(self):
        rows = (("the release key", self.signer, True), ("another key", self.other, False))
        for row, key, accepted in rows:
            with self.subTest(row):
                folder = self.scratch.folder_with(*self.built)
                (folder / "SHA256SUMS").write_text(output_of("sha256sum", *os.listdir(folder), cwd=folder))
                before = contents(folder)
                run = sign_release(self.options.script, "checksums", folder, ZAVOTRIN_SIGNING_KEY=key)
                self.assertEqual((run.returncode, run.stderr), (0, ""))
                after = contents(folder)
                self.assertEqual(after.pop("SHA256SUMS.asc")[:29], b"-----BEGIN PGP SIGNATURE-----")
                self.assertEqual(after, before)
                checked = self.gpgv(folder / "SHA256SUMS.asc", folder / "SHA256SUMS")
                self.assertEqual(checked.returncode == 0, accepted, checked.stderr)

    def test_debian_files_signed_and_listed_with_their_new_checksums(self):
        folder = self.scratch.folder_with(*self.built)
        before = contents(folder)
        run = sign_release(self.options.script, "artifacts", folder, ZAVOTRIN_SIGNING_KEY=self.signer)
        self.assertEqual((run.returncode, run.stderr), (0, ""))
        after = contents(folder)
        self.assertEqual(sorted(after), sorted(before), "the same files, none left beside them")
        signed = sorted(name for name in after if name.endswith((".dsc", ".changes", ".buildinfo")))
        self.assertEqual(len(signed), 5)
        for name in signed:
            with self.subTest(name):
                checked = self.gpgv(folder / name)
                self.assertEqual(checked.returncode, 0, checked.stderr)
        for name in set(after) - set(signed):
            self.assertEqual(after[name], before[name], name)

        changes = [name for name in signed if name.endswith(".changes")]
        listed = set()
        for name in changes:
            text = after[name].decode()
            for field, hash_name in CHECKSUM_FIELDS.items():
                for words in field_lines(text, field):
                    digest, size, listed_name = words[0], words[1], words[-1]
                    listed.add(listed_name)
                    with self.subTest(changes=name, field=field, file=listed_name):
                        self.assertEqual((digest, int(size)),
                                         (hashlib.new(hash_name, after[listed_name]).hexdigest(),
                                          len(after[listed_name])))
        self.assertTrue({"hello_1.0.dsc"} | {n for n in signed if n.endswith(".buildinfo")} <= listed, listed)

        again = sign_release(self.options.script, "artifacts", folder, ZAVOTRIN_SIGNING_KEY=self.signer)
        self.assertEqual((again.returncode, contents(folder)), (0, after), again.stderr)

    def test_no_key_or_an_unknown_one_leaves_the_folder_as_it_was(self):
        folder = self.scratch.folder_with(*self.built)
        (folder / "SHA256SUMS").write_text("checksums\n")
        before = contents(folder)
        unknown = "0123456789ABCDEF0123456789ABCDEF01234567"
        for step in ("artifacts", "checksums"):
            rows = (("no key", {}, 0), ("unknown key", {"ZAVOTRIN_SIGNING_KEY": unknown}, 1))
            for row, keys, status in rows:
                with self.subTest(step=step, row=row):
                    run = sign_release(self.options.script, step, folder, **keys)
                    self.assertEqual(run.returncode, status, run.stderr)
                    said = f"sign-release: no secret key {unknown}" if status else ""
                    self.assertTrue(run.stderr.startswith(said) and run.stderr.count("\n") == bool(status),
                                    run.stderr)
                    self.assertEqual(contents(folder), before)


if __name__ == "__main__":
    run_case(OpenPgp, "--script")
