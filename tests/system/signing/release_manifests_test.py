#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Zavotrin developers
# SPDX-License-Identifier: MIT

"""The release's winget and Scoop manifests (release/manifests) over two
small zips, as release/release lays them out, with SHA256SUMS: they pass
tests/system/release/manifests_test.py, for the home that the environment
gives and for release/public-home's; every fault that the checker looks for,
put into a copy, is refused; --from-existing keeps the URLs a release was
made with, whatever the environment says, and takes the hashes of the zips
as they are now; and release/publish puts the manifests' folders in place
with the release's folder, over an earlier build of the same version whose
folders hold more: none of its files is left.
  release_manifests_test.py"""

import hashlib
import json
import os
import shutil
import subprocess
import sys
import unittest
import zipfile

from sign_release import SCRIPTS, Scratch, contents

sys.path.insert(0, str(SCRIPTS.parent / "tests" / "system" / "release"))
import manifests_test

VERSION = "1.0.0.1"
HOMEPAGE = "http://127.0.0.1:8080/zavotrin/"
RELEASES = "http://127.0.0.1:8080/zavotrin/releases/VERSION/"
WINGET = f"winget/manifests/z/Zavotrin/Zavotrin/{VERSION}"
VERSION_FILE = f"{WINGET}/Zavotrin.Zavotrin.yaml"
INSTALLER = f"{WINGET}/Zavotrin.Zavotrin.installer.yaml"
LOCALE = f"{WINGET}/Zavotrin.Zavotrin.locale.en-US.yaml"
SCOOP = "scoop/zavotrin.json"
ZIPS = {"win64": f"Zavotrin-{VERSION}-win64.zip", "win32": f"Zavotrin-{VERSION}-win32.zip"}


# What the manifests say when made for release/public-home's placeholders.
PLACEHOLDER_LINE = ("manifests: they name the placeholder home https://zavotrin.invalid/ (release/public-home):"
                    " they cannot be published as they are\n")


def home(**variables):
    """This process's environment with only the given home variables."""
    environment = {name: value for name, value in os.environ.items()
                   if name not in ("ZAVOTRIN_HOMEPAGE", "ZAVOTRIN_RELEASES")}
    return {**environment, **variables}


def write_zip(path, members):
    with zipfile.ZipFile(path, "w") as archive:
        for name, data in members.items():
            archive.writestr(name, data)


def manifests(folder, *options, env):
    return subprocess.run([SCRIPTS / "manifests", *options, folder], env=env, capture_output=True, text=True)


def write_sums(folder):
    """SHA256SUMS of the zips and the manifests, by their paths."""
    names = [*ZIPS.values(), *sorted(str(path.relative_to(folder)) for top in ("winget", "scoop")
                                     for path in (folder / top).rglob("*") if path.is_file())]
    (folder / "SHA256SUMS").write_text("".join(
        f"{hashlib.sha256((folder / name).read_bytes()).hexdigest()}  {name}\n" for name in names))


def small_release(folder, **variables):
    """The two zips, their manifests for the home VARIABLES name, and
    SHA256SUMS, in the new folder FOLDER."""
    folder.mkdir()
    write_zip(folder / ZIPS["win64"], {"Zavotrin.exe": b"MZ 64-bit", "LICENSE.txt": b"MIT"})
    write_zip(folder / ZIPS["win32"], {"Zavotrin.exe": b"MZ 32-bit", "LICENSE.txt": b"MIT"})
    made = manifests(folder, env=home(**variables))
    said = "" if variables else PLACEHOLDER_LINE
    assert made.returncode == 0 and made.stderr == said, made.stderr
    write_sums(folder)
    return folder


def replace(name, old, new):
    def mutate(folder):
        text = (folder / name).read_text()
        assert old in text, (name, old)
        (folder / name).write_text(text.replace(old, new, 1))
    return mutate


def replace_zip(bits, members):
    """The zip of BITS holding MEMBERS, SHA256SUMS saying so, the manifests
    as they were."""
    def mutate(folder):
        write_zip(folder / ZIPS[bits], members)
        lines = (folder / "SHA256SUMS").read_text().splitlines(keepends=True)
        digest = hashlib.sha256((folder / ZIPS[bits]).read_bytes()).hexdigest()
        (folder / "SHA256SUMS").write_text("".join(
            f"{digest}  {ZIPS[bits]}\n" if line.endswith(f" {ZIPS[bits]}\n") else line for line in lines))
    return mutate


def scoop_bytes(change):
    """The Scoop manifest's bytes made CHANGE(its bytes)."""
    return lambda folder: (folder / SCOOP).write_bytes(change((folder / SCOOP).read_bytes()))


def scoop_written(reorder=lambda manifest: manifest, indent=4):
    """The Scoop manifest written anew with CRLF lines, INDENT and the keys
    as REORDER(the manifest) gives them."""
    return scoop_bytes(lambda data: (json.dumps(reorder(json.loads(data)), indent=indent).replace("\n", "\r\n")
                                     + "\r\n").encode())


def move(old, new):
    return lambda folder: (folder / old).rename(folder / new)


def unlisted(name):
    def mutate(folder):
        lines = (folder / "SHA256SUMS").read_text().splitlines(keepends=True)
        (folder / "SHA256SUMS").write_text("".join(line for line in lines if not line.endswith(f" {name}\n")))
    return mutate


# Each fault, and what the checker must say of it.
FAULTS = [
    ("schema line of another type", replace(INSTALLER, "winget-manifest.installer.", "winget-manifest.version."),
     "its first line is not the schema line of installer"),
    ("schema line of another version", replace(LOCALE, ".1.28.0.schema", ".1.6.0.schema"),
     "its first line is not the schema line"),
    ("a required key missing", replace(LOCALE, "PackageLocale: en-US\n", ""), "missing PackageLocale"),
    ("a key the format has but the release does not name", replace(LOCALE, "Moniker:", "Author: someone\nMoniker:"),
     "keys the format does not define: Author"),
    ("an unknown key in an installer",
     replace(INSTALLER, "- Architecture: x86\n", "- Architecture: x86\n  Scope: user\n"),
     "Installers[1]: keys the format does not define: Scope"),
    ("a nested file without its command", replace(INSTALLER, "  PortableCommandAlias: zavotrin\n", ""),
     "NestedInstallerFiles[0]: missing PortableCommandAlias"),
    ("a bare date", replace(LOCALE, "Moniker: zavotrin\n", "Moniker: 2027-01-02\n"), "Moniker is date"),
    ("a bare version", replace(VERSION_FILE, 'ManifestVersion: "1.28.0"', "ManifestVersion: 1.28"),
     "ManifestVersion is float"),
    ("another package identifier", replace(VERSION_FILE, "PackageIdentifier: Zavotrin.Zavotrin",
                                           "PackageIdentifier: Zavotrin"), "PackageIdentifier is not"),
    ("another version", replace(LOCALE, f'PackageVersion: "{VERSION}"', 'PackageVersion: "1.0.0.2"'),
     "PackageVersion is not"),
    ("another manifest type", replace(LOCALE, "ManifestType: defaultLocale", "ManifestType: locale"),
     "ManifestType is not defaultLocale"),
    ("another manifest version", replace(INSTALLER, 'ManifestVersion: "1.28.0"', 'ManifestVersion: "1.27.0"'),
     "ManifestVersion is not 1.28.0"),
    ("another default locale", replace(VERSION_FILE, "DefaultLocale: en-US", "DefaultLocale: en-GB"),
     "DefaultLocale is not en-US"),
    ("not a zip", replace(INSTALLER, "InstallerType: zip", "InstallerType: exe"), "InstallerType is not zip"),
    ("not portable", replace(INSTALLER, "NestedInstallerType: portable", "NestedInstallerType: exe"),
     "NestedInstallerType is not portable"),
    ("another command", replace(INSTALLER, "PortableCommandAlias: zavotrin", "PortableCommandAlias: zt"),
     "PortableCommandAlias is not zavotrin"),
    ("an executable the zips lack", replace(INSTALLER, "RelativeFilePath: Zavotrin.exe",
                                            'RelativeFilePath: "bin\\\\Zavotrin.exe"'),
     "RelativeFilePath: bin\\Zavotrin.exe is not in"),
    ("architectures swapped", replace(INSTALLER, "Architecture: x64", "Architecture: x86"),
     "the installers' architectures are x86"),
    ("an installer URL of another version", replace(INSTALLER, f"releases/{VERSION}/Zavotrin-{VERSION}-win64",
                                                    f"releases/1.0/Zavotrin-{VERSION}-win64"),
     "the x64 InstallerUrl"),
    ("an installer URL that is not http", replace(INSTALLER, '"http://127.0.0.1:8080/zavotrin/releases/',
                                                  '"ftp://127.0.0.1:8080/zavotrin/releases/'), "is not http(s)"),
    ("a hash cut short", replace(INSTALLER, 'InstallerSha256: "', 'InstallerSha256: "0'), "is not 64 hex digits"),
    ("a zip changed under its manifests", replace_zip("win32", {"Zavotrin.exe": b"MZ changed"}),
     "the x86 InstallerSha256: not Zavotrin-1.0.0.1-win32.zip's line in SHA256SUMS"),
    ("a zip without the executable", replace_zip("win64", {"zavotrin.exe": b"MZ"}),
     "RelativeFilePath: Zavotrin.exe is not in Zavotrin-1.0.0.1-win64.zip"),
    ("a licence too short", replace(LOCALE, "License: MIT", "License: MI"), "License is not 3 to 512 characters"),
    ("a description too long", replace(LOCALE, 'ShortDescription: "', 'ShortDescription: "' + "x" * 256),
     "ShortDescription is not 3 to 256 characters"),
    ("another home page", replace(LOCALE, f'PackageUrl: "{HOMEPAGE}"', 'PackageUrl: "http://127.0.0.1:8080/"'),
     "PackageUrl"),
    ("a licence URL elsewhere", replace(LOCALE, f'LicenseUrl: "{HOMEPAGE}', 'LicenseUrl: "http://127.0.0.2/'),
     "LicenseUrl is not below the home page"),
    ("another moniker", replace(LOCALE, "Moniker: zavotrin", "Moniker: Zavotrin"), "Moniker is not zavotrin"),
    ("a tag in capitals", replace(LOCALE, "- midi\n", "- MIDI\n"), "Tags are not a list of lowercase words"),
    ("a version folder of another version", move(WINGET, f"{WINGET[:-len(VERSION)]}1.0.0.2"),
     "the manifests' files are"),
    ("a locale file of another name", move(LOCALE, LOCALE.replace("en-US", "en-us")), "the manifests' files are"),
    ("a manifest that SHA256SUMS lacks", unlisted(SCOOP), "SHA256SUMS does not list scoop/zavotrin.json"),
    ("an unknown Scoop key", replace(SCOOP, '"bin":', '"notes": "x",\n    "bin":'),
     "keys the format does not define: notes"),
    ("a Scoop key missing", replace(SCOOP, '    "license": "MIT",\n', ""), "scoop/zavotrin.json: missing license"),
    ("another Scoop version", replace(SCOOP, f'"version": "{VERSION}"', '"version": "1.0"'), "version is not"),
    ("another Scoop licence", replace(SCOOP, '"license": "MIT"', '"license": "GPL-3.0"'), "license is not MIT"),
    ("another Scoop home page", replace(SCOOP, f'"homepage": "{HOMEPAGE}"', '"homepage": "http://127.0.0.1/"'),
     "scoop/zavotrin.json: homepage"),
    ("another architecture", replace(SCOOP, '"32bit": {\n            "url"', '"arm64": {\n            "url"'),
     "architecture: keys the format does not define: arm64"),
    ("Scoop hashes swapped", lambda folder: swap_scoop_hashes(folder),
     "architecture.64bit.hash: not Zavotrin-1.0.0.1-win64.zip's line"),
    ("Scoop's URL of another version", replace(SCOOP, f"releases/{VERSION}/Zavotrin-{VERSION}-win32",
                                               f"releases/1.0/Zavotrin-{VERSION}-win32"), "architecture.32bit.url"),
    ("bin that the zips lack", replace(SCOOP, '"bin": "Zavotrin.exe"', '"bin": "zavotrin.exe"'),
     "bin: zavotrin.exe is not in"),
    ("checkver on the index of the version folders",
     replace(SCOOP, '"url": "http://127.0.0.1:8080/zavotrin/releases/LATEST"',
             '"url": "http://127.0.0.1:8080/zavotrin/releases/"'), "checkver.url"),
    ("checkver's regex looking for a zip's name", replace(SCOOP, '"regex": "^(', '"regex": "Zavotrin-('),
     "checkver.regex does not find 1.0.0.1 "),
    ("checkver's regex not capturing the version", replace(SCOOP, "([\\\\d.]+)", "[\\\\d.]+"),
     "checkver.regex does not find 1.0.0.1 "),
    ("checkver's regex cutting a longer version",
     replace(SCOOP, "^([\\\\d.]+)$", "^(\\\\d+\\\\.\\\\d+\\\\.\\\\d+\\\\.\\\\d)"),
     "checkver.regex does not find 1.0.0.10 "),
    ("Scoop's lines ending in LF", scoop_bytes(lambda data: data.replace(b"\r\n", b"\n")),
     "its lines do not all end with CRLF"),
    ("Scoop's last line without its end", scoop_bytes(lambda data: data[:-2]), "does not end with one CRLF"),
    ("Scoop's file ending in a blank line", scoop_bytes(lambda data: data + b"\r\n"), "does not end with one CRLF"),
    ("Scoop's file indented by 2", scoop_written(indent=2), "not laid out as Scoop's formatjson writes it"),
    ("Scoop's keys out of the guide's order", scoop_written(lambda manifest: {"bin": manifest.pop("bin"), **manifest}),
     "scoop/zavotrin.json: its keys bin version description homepage license architecture checkver autoupdate"
     " are not in the order of Scoop's guide"),
    ("a Scoop zip's hash before its url", scoop_written(lambda manifest: {**manifest, "architecture": {
        name: dict(reversed(entry.items())) for name, entry in manifest["architecture"].items()}}),
     "architecture.64bit: its keys hash url are not in the order of Scoop's guide"),
    ("autoupdate of one version", replace(SCOOP, "releases/$version/Zavotrin-$version-win64",
                                          f"releases/{VERSION}/Zavotrin-{VERSION}-win64"),
     "autoupdate.architecture.64bit.url"),
    ("autoupdate's hash elsewhere", replace(SCOOP, "$baseurl/SHA256SUMS", "$url.sha256"), "autoupdate.hash is not"),
]


def swap_scoop_hashes(folder):
    text = (folder / SCOOP).read_text()
    first, second = (hashlib.sha256((folder / ZIPS[bits]).read_bytes()).hexdigest() for bits in ("win64", "win32"))
    (folder / SCOOP).write_text(text.replace(first, "FIRST").replace(second, first).replace("FIRST", second))


class ReleaseManifests(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = Scratch()
        cls.good = cls.release("good", ZAVOTRIN_HOMEPAGE=HOMEPAGE, ZAVOTRIN_RELEASES=RELEASES)

    @classmethod
    def tearDownClass(cls):
        cls.scratch.cleanup()

    @classmethod
    def release(cls, name, **variables):
        return small_release(cls.scratch.path / name, **variables)

    def test_the_manifests_hold_for_their_home(self):
        self.assertEqual(manifests_test.problems(self.good, HOMEPAGE, RELEASES), [])

    def test_the_placeholder_home_without_the_environment(self):
        folder = self.release("placeholder")
        self.assertEqual(manifests_test.problems(folder, "https://zavotrin.invalid/",
                                                 "https://zavotrin.invalid/releases/VERSION/"), [])
        self.assertEqual(manifests_test.problems(folder, HOMEPAGE, RELEASES)[:1],
                         [f"{INSTALLER.rsplit('/', 1)[1]}: the x64 InstallerUrl: 'https://zavotrin.invalid/releases/"
                          f"{VERSION}/{ZIPS['win64']}', not {HOMEPAGE}releases/{VERSION}/{ZIPS['win64']}"])

    def test_every_fault_is_refused(self):
        for description, mutate, expected in FAULTS:
            with self.subTest(description):
                folder = self.scratch.copy_of(self.good)
                mutate(folder)
                found = manifests_test.problems(folder, HOMEPAGE, RELEASES)
                self.assertTrue(any(expected in line for line in found), found)

    def test_a_home_that_is_no_releases_pattern_is_refused(self):
        for releases in ("http://127.0.0.1/zavotrin/releases/", "http://127.0.0.1/VERSION/VERSION/",
                         "127.0.0.1/releases/VERSION/"):
            with self.subTest(releases):
                folder = self.scratch.copy_of(self.good)
                shutil.rmtree(folder / "winget")
                made = manifests(folder, env=home(ZAVOTRIN_RELEASES=releases))
                self.assertEqual(made.returncode, 1)
                self.assertIn(f"the releases URL {releases} must be", made.stderr)
                self.assertFalse((folder / "winget").exists())

    def test_written_anew_from_existing_ones_for_changed_zips(self):
        folder = self.scratch.copy_of(self.good)
        # As sign-release's work folder has them: a zip signed, the rest
        # hard links into the release, which must stay as it was.
        release = self.scratch.copy_of(self.good)
        for name in (VERSION_FILE, INSTALLER, LOCALE, SCOOP):
            (folder / name).unlink()
            os.link(release / name, folder / name)
        write_zip(folder / ZIPS["win64"], {"Zavotrin.exe": b"MZ 64-bit, signed", "LICENSE.txt": b"MIT"})
        before = contents(release)
        made = manifests(folder, "--from-existing",
                         env=home(ZAVOTRIN_HOMEPAGE="http://elsewhere.example/",
                                  ZAVOTRIN_RELEASES="http://elsewhere.example/VERSION/"))
        self.assertEqual((made.returncode, made.stderr), (0, ""))
        self.assertEqual(contents(release), before)
        write_sums(folder)
        self.assertEqual(manifests_test.problems(folder, HOMEPAGE, RELEASES), [])
        after = contents(folder)
        for name in (VERSION_FILE, LOCALE):
            self.assertEqual(after[name], before[name], name)
        signed = hashlib.sha256(after[ZIPS["win64"]]).hexdigest()
        for name in (INSTALLER, SCOOP):
            self.assertIn(signed, after[name].decode(), name)
            self.assertIn(hashlib.sha256(after[ZIPS["win32"]]).hexdigest(), after[name].decode(), name)

    def test_published_whole_over_an_earlier_build(self):
        dist = self.scratch.path / "dist"
        earlier = dist / VERSION
        shutil.copytree(self.good, earlier)
        (earlier / f"{WINGET}/Zavotrin.Zavotrin.old.yaml").write_text("older\n")
        (earlier / "scoop/zavotrin-old.json").write_text("{}\n")
        (earlier / "Zavotrin-0.9-win64.zip").write_bytes(b"older")
        (dist / "notes.txt").write_text("a file of the user's\n")
        staged = dist / f".{VERSION}.Ab12Cd"
        shutil.copytree(self.good, staged)
        published = subprocess.run([SCRIPTS / "publish", staged, earlier], capture_output=True, text=True)
        self.assertEqual((published.returncode, published.stderr), (0, ""))
        self.assertEqual(contents(dist), {**{f"{VERSION}/{name}": data for name, data in contents(self.good).items()},
                                          "notes.txt": b"a file of the user's\n"})
        self.assertEqual(sorted(path.name for path in dist.iterdir()), [VERSION, "notes.txt"])


if __name__ == "__main__":
    sys.exit(0 if unittest.main(exit=False, verbosity=2).result.wasSuccessful() else 1)
