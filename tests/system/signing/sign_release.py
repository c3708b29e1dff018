# SPDX-FileCopyrightText: 2026 The Zavotrin developers
# SPDX-License-Identifier: MIT

"""What the signing tests share: a small unsigned release laid out as
release/release lays one out, running release/sign-release on it with only the
keys a test gives it, a GnuPG home of the test's own whose agent asks a stub
pinentry, and the folder's every file, to compare."""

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

# Every variable sign-release reads a key from; a test names its own.
KEY_VARIABLES = ("ZAVOTRIN_AUTHENTICODE", "ZAVOTRIN_AUTHENTICODE_PKCS11", "ZAVOTRIN_AUTHENTICODE_CERTS",
                 "ZAVOTRIN_AUTHENTICODE_PASSWORD", "ZAVOTRIN_AUTHENTICODE_PASSWORD_FILE",
                 "ZAVOTRIN_TIMESTAMP_URL", "ZAVOTRIN_SIGNING_KEY", "GPG_TTY")
SCRIPTS = pathlib.Path(__file__).resolve().parents[3] / "release"
PYTHON = "/usr/bin/python3"

CONTROL = """Source: zavotrin
Maintainer: Zavotrin Test <test@example.org>
Section: sound
Priority: optional
Standards-Version: 4.6.2

Package: zavotrin
Architecture: all
Depends: libc6 (>= 2.36), libasound2 (>= 1.0.16) | libasound2t64 (>= 1.2.10)
Description: package made to be signed
 Nothing in it.
"""
CHANGELOG = """zavotrin ({version}) unstable; urgency=medium

  * Made to be signed.

 -- Zavotrin Test <test@example.org>  {date}
"""
# A binary package without debhelper, so that the fixture builds in a second.
RULES = """#!/usr/bin/make -f
build build-arch build-indep:
binary binary-arch binary-indep:
\tmkdir -p debian/tmp/DEBIAN
\tdpkg-gencontrol -pzavotrin
\tdpkg-deb --build debian/tmp ..
clean:
\trm -rf debian/tmp debian/files
"""


def output_of(*command, **options):
    return subprocess.run(command, capture_output=True, text=True, check=True, **options).stdout


def unsigned_release(folder, version, zips=None, signing_key=None):
    """An unsigned release in FOLDER, as release/release lays one out but
    small: the upstream tarball of a tiny source tree at the upstream VERSION,
    and its Debian source package (release/source-package) and binary package
    named zavotrin at VERSION-1 (whose Depends has alternatives, as ours has),
    the tree's debian/upstream/signing-key.asc holding SIGNING_KEY (an
    armoured public key) if given; the ZIPS ({zip: its build's
    third-party.json}) with the Windows build information, the bill of
    materials and SHA256SUMS. Returns FOLDER."""
    folder = pathlib.Path(folder)
    build = folder.parent / f"{folder.name}-build"
    source = build / f"zavotrin-{version}"
    (source / "debian" / "source").mkdir(parents=True)
    (source / "debian" / "source" / "format").write_text("3.0 (quilt)\n")
    (source / "debian" / "control").write_text(CONTROL)
    date = output_of("dpkg-parsechangelog", "-l", SCRIPTS.parent / "debian" / "changelog", "-S", "Date").strip()
    (source / "debian" / "changelog").write_text(CHANGELOG.format(version=f"{version}-1", date=date))
    (source / "debian" / "rules").write_text(RULES)
    (source / "debian" / "rules").chmod(0o755)
    # Our upstream changelog's newest date: the upstream tarball's file times,
    # and the zips' entry times, which windows-buildinfo reads from it.
    newest = output_of(SCRIPTS / "upstream-release").split()[1]
    (source / "CHANGELOG.md").write_text(f"# Changelog\n\n## {version} - {newest}\n\n- For the test.\n")
    if signing_key:
        (source / "debian" / "upstream").mkdir()
        (source / "debian" / "upstream" / "signing-key.asc").write_bytes(signing_key)
    folder.mkdir()
    output_of(SCRIPTS / "source-package", source, folder)
    output_of("dpkg-buildpackage", "-b", "-us", "-uc", "-d", cwd=source)
    for path in build.iterdir():
        if path.is_file() and path.suffix in (".deb", ".changes", ".buildinfo"):
            shutil.copy2(path, folder)
    listed = [f"zavotrin-{version}.tar.xz", f"zavotrin_{version}.orig.tar.xz", f"zavotrin_{version}-1.dsc",
              f"zavotrin_{version}-1.debian.tar.xz", *sorted(path.name for path in folder.glob("*.deb"))]
    if zips:
        versions = build / "windows.versions"
        versions.write_text("cmake:amd64 3.25.1-1\ng++-mingw-w64-x86-64-win32:amd64 12.2.0-14+deb12u1+25.2+b1\n")
        for zip_path in zips:
            shutil.copy2(zip_path, folder)
        information = folder / f"zavotrin_{version}_windows-build.json"
        without_date = {name: value for name, value in os.environ.items() if name != "SOURCE_DATE_EPOCH"}
        information.write_text(output_of(
            PYTHON, SCRIPTS / "windows-buildinfo", folder / f"zavotrin-{version}.tar.xz", versions,
            *[f"{folder / pathlib.Path(zip_path).name}={linked}" for zip_path, linked in zips.items()],
            env=without_date))
        listed += sorted(pathlib.Path(zip_path).name for zip_path in zips) + [information.name]
    output_of(PYTHON, SCRIPTS / "sbom", folder)
    listed.append(f"zavotrin_{version}.spdx.json")
    (folder / "SHA256SUMS").write_text(output_of("sha256sum", "--", *listed, cwd=folder))
    return folder


def with_keys(**keys):
    """This process's environment with only the given key variables set."""
    environment = {name: value for name, value in os.environ.items() if name not in KEY_VARIABLES}
    environment.update(keys)
    return environment


def sign_release(script, folder, stdin=subprocess.DEVNULL, prefix=(), **keys):
    """sign-release FOLDER with only the given key variables set, under
    the command PREFIX if any."""
    return subprocess.run([*prefix, script, str(folder)], env=with_keys(**keys), capture_output=True, text=True,
                          stdin=stdin)


def contents(folder):
    """Every file below FOLDER (hidden ones too), by its path: its bytes."""
    folder = pathlib.Path(folder)
    return {str(path.relative_to(folder)): path.read_bytes()
            for path in sorted(folder.rglob("*")) if path.is_file()}


class ReleaseChecks(unittest.TestCase):
    """What holds of a release once signed, whatever its keys."""

    def assert_checksums_and_bill_of_materials_of(self, folder, listed_before):
        """SHA256SUMS lists the same files as before, with their checksums now,
        and the bill of materials gives each of its files the same."""
        folder = pathlib.Path(folder)
        sums = [line.split() for line in (folder / "SHA256SUMS").read_text().splitlines()]
        self.assertEqual([name for _, name in sums], listed_before)
        for digest, name in sums:
            with self.subTest(listed=name):
                self.assertEqual(digest, hashlib.sha256((folder / name).read_bytes()).hexdigest())
        (document,) = folder.glob("zavotrin_*.spdx.json")
        described = {package["packageFileName"]: package["checksums"][0]["checksumValue"]
                     for package in json.loads(document.read_text())["packages"] if "packageFileName" in package}
        self.assertTrue(described)
        for name, digest in described.items():
            with self.subTest(described=name):
                self.assertEqual(digest, hashlib.sha256((folder / name).read_bytes()).hexdigest())


def listed_in_sums(folder):
    return re.findall(r"^\S+ [ *](\S+)$", (pathlib.Path(folder) / "SHA256SUMS").read_text(), re.MULTILINE)


# The stub pinentry: the Assuan dialogue gpg-agent holds with a pinentry,
# answering GETPIN with the passphrase, each OPTION ttyname and GETPIN
# recorded.
PINENTRY = """#!/bin/sh
echo "OK Pleased to meet you"
while IFS= read -r line; do
	case $line in
	"OPTION ttyname="*) echo "ttyname ${{line#OPTION ttyname=}}" >>{record}; echo OK ;;
	GETPIN*) echo GETPIN >>{record}; echo "D {passphrase}"; echo OK ;;
	BYE*) echo OK; exit 0 ;;
	*) echo OK ;;
	esac
done
"""


class GnuPG:
    """A GnuPG home of the test's own in FOLDER (GNUPGHOME for this process
    and its children), whose agent caches no passphrase and asks a stub
    pinentry, which answers PASSPHRASE."""

    def __init__(self, folder, passphrase):
        self.home = pathlib.Path(folder) / "gnupg"
        self.home.mkdir(mode=0o700)
        os.environ["GNUPGHOME"] = str(self.home)
        self.record = pathlib.Path(folder) / "pinentry.record"
        self.pinentry = pinentry = pathlib.Path(folder) / "pinentry-stub"
        pinentry.write_text(PINENTRY.format(record=self.record, passphrase=passphrase))
        pinentry.chmod(0o755)
        (self.home / "gpg-agent.conf").write_text(
            f"pinentry-program {pinentry}\ndefault-cache-ttl 0\nmax-cache-ttl 0\n")

    def new_key(self, user_id, passphrase=""):
        """A new signing key; its fingerprint. The agent that made it stops,
        so that a signing run starts its own."""
        output_of("gpg", "--batch", "--pinentry-mode", "loopback", "--passphrase", passphrase,
                  "--quick-gen-key", user_id, "ed25519", "sign", "never")
        keys = output_of("gpg", "--batch", "--with-colons", "--list-secret-keys", user_id)
        self.stop_agent()
        return next(line.split(":")[9] for line in keys.splitlines() if line.startswith("fpr:"))

    @staticmethod
    def public_key(fingerprint):
        """KEY's armoured public key, minimal, as the tree would hold it."""
        return subprocess.run(["gpg", "--batch", "--armor", "--export", "--export-options", "export-minimal",
                               fingerprint], capture_output=True, check=True).stdout

    def keyring_of(self, fingerprint, path):
        """KEY's public keyring, for gpgv, at PATH."""
        path.write_bytes(subprocess.run(["gpg", "--batch", "--export", fingerprint], capture_output=True,
                                        check=True).stdout)
        return path

    def recorded(self):
        """What the stub pinentry recorded since the last call, a line each."""
        lines = self.record.read_text().splitlines() if self.record.exists() else []
        self.record.unlink(missing_ok=True)
        return lines

    @staticmethod
    def stop_agent():
        subprocess.run(["gpgconf", "--kill", "all"], check=False)


def gpgv(keyring, *files):
    return subprocess.run(["gpgv", "--keyring", keyring, *files], capture_output=True, text=True)


class Scratch:
    """A temporary folder, with fresh folders in it on demand."""

    def __init__(self):
        self.temporary = tempfile.TemporaryDirectory(prefix="zavotrin-signing.")
        self.path = pathlib.Path(self.temporary.name)
        self.count = 0

    def copy_of(self, folder):
        """A new copy of FOLDER."""
        self.count += 1
        copy = self.path / f"release-{self.count}"
        shutil.copytree(folder, copy)
        return copy

    def cleanup(self):
        self.temporary.cleanup()


def run_case(case, *arguments):
    """Runs the test CASE with the command line's ARGUMENTS (each required),
    which it reads from options; exits 0 if it passed."""
    parser = argparse.ArgumentParser()
    for argument in arguments:
        parser.add_argument(argument, required=True)
    case.options = parser.parse_args()
    result = unittest.TextTestRunner(verbosity=2).run(unittest.TestLoader().loadTestsFromTestCase(case))
    sys.exit(0 if result.wasSuccessful() else 1)
