#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Zavotrin developers
# SPDX-License-Identifier: MIT

"""sign-release with an OpenPGP key, made for the test in a GnuPG home of its
own, over a small unsigned release as release/release lays one out (a tiny
source and binary build, without zips):
  - the upstream tarball has a detached signature that gpgv accepts, and the
    orig tarball the same one; the .dsc lists it as dpkg-source lists one
    that is there when it runs, byte for byte;
  - the .dsc, the .changes and the .buildinfo files are signed, gpgv accepts
    each, and each .changes lists the signed files' sizes and checksums;
  - a key that the tree's debian/upstream/signing-key.asc lacks, or no such
    file, is said on stderr (uscan would refuse the tarball), and the
    release is signed all the same;
    SHA256SUMS lists the same files with their new checksums, and so does the
    bill of materials; SHA256SUMS.asc is a detached signature that gpgv
    accepts with the key's public keyring, and rejects when another key made it;
  - a key with a passphrase is used through the user's agent and its
    pinentry (a stub that answers GETPIN): told the terminal of the script's
    standard input when that is one (a pty), and working without one;
  - a key not in the keyring fails, and no key does nothing: the folder as it was.
  openpgp_test.py --script release/sign-release"""

import hashlib
import os
import shutil
import subprocess

from sign_release import (GnuPG, ReleaseChecks, Scratch, contents, gpgv, listed_in_sums, run_case, sign_release,
                          unsigned_release)

# The checksum fields of a .changes, with the hash each names.
CHECKSUM_FIELDS = {"Files": "md5", "Checksums-Sha1": "sha1", "Checksums-Sha256": "sha256"}
PASSPHRASE = "openpgp-5a9d3e71"


def field_lines(text, field):
    """The continuation lines of FIELD in a control file's TEXT, each split in words."""
    lines, inside = [], False
    for line in text.splitlines():
        if inside and line.startswith(" "):
            lines.append(line.split())
        else:
            inside = line == f"{field}:"
    return lines


class OpenPgp(ReleaseChecks):
    @classmethod
    def setUpClass(cls):
        cls.scratch = Scratch()
        cls.gnupg = GnuPG(cls.scratch.path, PASSPHRASE)
        cls.signer = cls.gnupg.new_key("Zavotrin test signer <signer@example.org>")
        cls.other = cls.gnupg.new_key("Zavotrin test other <other@example.org>")
        cls.guarded = cls.gnupg.new_key("Zavotrin test guarded <guarded@example.org>", PASSPHRASE)
        cls.keyring = cls.gnupg.keyring_of(cls.signer, cls.scratch.path / "signer.gpg")
        cls.guarded_keyring = cls.gnupg.keyring_of(cls.guarded, cls.scratch.path / "guarded.gpg")
        cls.release = unsigned_release(cls.scratch.path / "unsigned", "1.0",
                                       signing_key=GnuPG.public_key(cls.signer) + GnuPG.public_key(cls.guarded))
        cls.listed = listed_in_sums(cls.release)

    @classmethod
    def tearDownClass(cls):
        GnuPG.stop_agent()
        cls.scratch.cleanup()

    def assert_signed_by(self, folder, before, keyring):
        """Every .dsc, .changes and .buildinfo file and SHA256SUMS signed by
        KEYRING's key, the rest as it was but for the checksums."""
        after = contents(folder)
        signatures = ["SHA256SUMS.asc", "zavotrin-1.0.tar.xz.asc", "zavotrin_1.0.orig.tar.xz.asc"]
        self.assertEqual(sorted(after), sorted(before + signatures), "the same files, none left beside them")
        self.assertEqual(after["zavotrin-1.0.tar.xz.asc"], after["zavotrin_1.0.orig.tar.xz.asc"])
        for tarball in ("zavotrin-1.0.tar.xz", "zavotrin_1.0.orig.tar.xz"):
            checked = gpgv(keyring, folder / f"{tarball}.asc", folder / tarball)
            self.assertEqual(checked.returncode, 0, checked.stderr)
        signed = sorted(name for name in after if name.endswith((".dsc", ".changes", ".buildinfo")))
        self.assertEqual(len(signed), 5)
        for name in signed:
            with self.subTest(name):
                checked = gpgv(keyring, folder / name)
                self.assertEqual(checked.returncode, 0, checked.stderr)
        checked = gpgv(keyring, folder / "SHA256SUMS.asc", folder / "SHA256SUMS")
        self.assertEqual(checked.returncode, 0, checked.stderr)
        self.assert_checksums_and_bill_of_materials_of(folder, self.listed)
        return after, signed

    def test_release_signed_in_place(self):
        folder = self.scratch.copy_of(self.release)
        before = contents(folder)
        run = sign_release(self.options.script, folder, ZAVOTRIN_SIGNING_KEY=self.signer)
        self.assertEqual((run.returncode, run.stderr), (0, ""))
        after, signed = self.assert_signed_by(folder, list(before), self.keyring)
        for name in set(before) - set(signed) - {"SHA256SUMS"} - {n for n in before if n.endswith(".spdx.json")}:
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
        self.assertTrue({"zavotrin_1.0-1.dsc", "zavotrin_1.0.orig.tar.xz.asc"} |
                        {n for n in signed if n.endswith(".buildinfo")} <= listed, listed)

        # The signed .dsc says what dpkg-source says with the signature there.
        build = self.scratch.path / "unsigned-build"
        for name in ("zavotrin_1.0.orig.tar.xz", "zavotrin_1.0.orig.tar.xz.asc"):
            shutil.copy(folder / name, build)
        # The tree as dpkg-buildpackage -S had it: cleaned, at the source date.
        subprocess.run(["debian/rules", "clean"], cwd=build / "zavotrin-1.0", check=True)
        epoch = subprocess.run(["dpkg-parsechangelog", "-S", "Timestamp"], cwd=build / "zavotrin-1.0",
                               capture_output=True, text=True, check=True).stdout.strip()
        subprocess.run(["dpkg-source", "-b", "zavotrin-1.0"], cwd=build, capture_output=True, check=True,
                       env={**os.environ, "SOURCE_DATE_EPOCH": epoch})
        signed_text = subprocess.run(["gpgv", "--keyring", self.keyring, "--output", "-", folder / "zavotrin_1.0-1.dsc"],
                                     capture_output=True, check=True).stdout.decode()
        # debsign's clear signature ends the text with an empty line.
        self.assertEqual(signed_text.rstrip("\n"), (build / "zavotrin_1.0-1.dsc").read_text().rstrip("\n"))

        # Signed again, only the signature of the checksums is new.
        again = sign_release(self.options.script, folder, ZAVOTRIN_SIGNING_KEY=self.signer)
        self.assertEqual(again.returncode, 0, again.stderr)
        self.assertEqual({n: b for n, b in contents(folder).items() if n != "SHA256SUMS.asc"},
                         {n: b for n, b in after.items() if n != "SHA256SUMS.asc"})

    def test_checksums_signed_by_the_key_only(self):
        folder = self.scratch.copy_of(self.release)
        run = sign_release(self.options.script, folder, ZAVOTRIN_SIGNING_KEY=self.other)
        self.assertEqual(run.returncode, 0, run.stderr)
        checked = gpgv(self.keyring, folder / "SHA256SUMS.asc", folder / "SHA256SUMS")
        self.assertNotEqual(checked.returncode, 0, "accepted with a keyring without the key that signed")

    def test_a_key_the_tree_does_not_hold_is_said(self):
        keyless = unsigned_release(self.scratch.path / "keyless", "1.0")
        rows = (("a key the file lacks", self.release, self.other,
                 f"sign-release: debian/upstream/signing-key.asc in zavotrin_1.0-1.debian.tar.xz does not hold "
                 f"{self.other}, which signs the upstream tarball: uscan will refuse it"),
                ("no key file in the tree", keyless, self.signer,
                 "sign-release: zavotrin_1.0-1.debian.tar.xz holds no debian/upstream/signing-key.asc"),
                ("the key the file holds", self.release, self.signer, ""))
        for row, release, key, said in rows:
            with self.subTest(row):
                folder = self.scratch.copy_of(release)
                run = sign_release(self.options.script, folder, ZAVOTRIN_SIGNING_KEY=key)
                self.assertEqual(run.returncode, 0, run.stderr)
                self.assertTrue(run.stderr.startswith(said) and run.stderr.count("\n") == bool(said), run.stderr)
                self.assertTrue((folder / "zavotrin-1.0.tar.xz.asc").exists())

    def test_passphrase_asked_by_the_users_pinentry(self):
        # CI has no terminal: a pty stands for one.
        primary, secondary = os.openpty()
        try:
            rows = (("on a terminal", secondary, os.ttyname(secondary)), ("without one", subprocess.DEVNULL, None))
            for row, stdin, terminal in rows:
                with self.subTest(row):
                    self.gnupg.recorded()
                    folder = self.scratch.copy_of(self.release)
                    before = contents(folder)
                    run = sign_release(self.options.script, folder, stdin=stdin, ZAVOTRIN_SIGNING_KEY=self.guarded)
                    self.assertEqual((run.returncode, run.stderr), (0, ""))
                    self.assert_signed_by(folder, list(before), self.guarded_keyring)
                    recorded = self.gnupg.recorded()
                    self.assertIn("GETPIN", recorded)
                    terminals = {line.removeprefix("ttyname ") for line in recorded if line.startswith("ttyname ")}
                    if terminal:
                        self.assertEqual(terminals, {terminal})
        finally:
            os.close(primary)
            os.close(secondary)

    def test_no_key_or_an_unknown_one_leaves_the_folder_as_it_was(self):
        folder = self.scratch.copy_of(self.release)
        before = contents(folder)
        unknown = "0123456789ABCDEF0123456789ABCDEF01234567"
        rows = (("no key", {}, 0), ("unknown key", {"ZAVOTRIN_SIGNING_KEY": unknown}, 1))
        for row, keys, status in rows:
            with self.subTest(row=row):
                run = sign_release(self.options.script, folder, **keys)
                self.assertEqual(run.returncode, status, run.stderr)
                said = f"sign-release: no secret key {unknown}" if status else ""
                self.assertTrue(run.stderr.startswith(said) and run.stderr.count("\n") == bool(status),
                                run.stderr)
                self.assertEqual(contents(folder), before)


if __name__ == "__main__":
    run_case(OpenPgp, "--script")
