#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026 The Zavotrin developers
# SPDX-License-Identifier: MIT

"""The winget and Scoop manifests of the release in DIR against its files:
the folder and file names, each file's schema line, every field a manifest
needs and the rules of its value, no key that the formats leave out, each
hash equal to its zip's line in SHA256SUMS and to the zip itself, the
executable they name held by each zip, the URLs the releases pattern with
the version, Scoop's checkver finding the version in what LATEST holds, the
Scoop file laid out as Scoop's formatjson writes it, and SHA256SUMS listing
every manifest by its path.
  manifests_test.py DIR [--homepage URL] [--releases PATTERN]
The home defaults to the one a release is made for, as release/manifests
takes it (release/public-home-value --release). Says what does not hold, a line
each, and exits 1 if anything does not."""

import argparse
import hashlib
import json
import pathlib
import re
import subprocess
import sys
import zipfile

import yaml

HOME_VALUE = pathlib.Path(__file__).resolve().parents[3] / "release" / "public-home-value"
IDENTIFIER = "Zavotrin.Zavotrin"
MANIFEST_VERSION = "1.28.0"
SCHEMA = "# yaml-language-server: $schema=https://aka.ms/winget-manifest.{}.1.28.0.schema.json"
# Each winget file: its schema's type, its ManifestType, and the keys it holds.
WINGET = {
    f"{IDENTIFIER}.yaml": ("version", "version",
                           {"PackageIdentifier", "PackageVersion", "DefaultLocale", "ManifestType",
                            "ManifestVersion"}),
    f"{IDENTIFIER}.installer.yaml": ("installer", "installer",
                                     {"PackageIdentifier", "PackageVersion", "InstallerType", "NestedInstallerType",
                                      "NestedInstallerFiles", "Installers", "ManifestType", "ManifestVersion"}),
    f"{IDENTIFIER}.locale.en-US.yaml": ("defaultlocale", "defaultLocale",
                                        {"PackageIdentifier", "PackageVersion", "PackageLocale", "Publisher",
                                         "PackageName", "PackageUrl", "License", "LicenseUrl", "ShortDescription",
                                         "Moniker", "Tags", "ManifestType", "ManifestVersion"}),
}
INSTALLER_KEYS = {"Architecture", "InstallerUrl", "InstallerSha256"}
NESTED_KEYS = {"RelativeFilePath", "PortableCommandAlias"}
SCOOP_KEYS = {"version", "description", "homepage", "license", "architecture", "bin", "checkver", "autoupdate"}
# The order of a manifest's keys in Scoop's contributing guide (those of it
# that a manifest like ours may have), which a bucket's checks require.
SCOOP_ORDER = ["version", "description", "homepage", "license", "notes", "depends", "suggest", "url", "hash",
               "architecture", "extract_dir", "bin", "shortcuts", "persist", "checkver", "autoupdate"]
# Each zip's architecture, as winget and Scoop name it.
ARCHITECTURES = {"win64": ("x64", "64bit"), "win32": ("x86", "32bit")}
HEX64 = re.compile(r"[0-9A-Fa-f]{64}")


def public_home():
    read = subprocess.run([HOME_VALUE, "--release", "homepage", "releases"], stdout=subprocess.PIPE, text=True)
    if read.returncode != 0:
        sys.exit(2)
    return tuple(read.stdout.splitlines())


def leaves(value, path=""):
    """Every scalar below VALUE, by its path of keys."""
    if isinstance(value, dict):
        for key, item in value.items():
            yield from leaves(item, f"{path}.{key}" if path else str(key))
    elif isinstance(value, list):
        for number, item in enumerate(value):
            yield from leaves(item, f"{path}[{number}]")
    else:
        yield path, value


class Checks:
    def __init__(self, folder, homepage, releases):
        self.folder = pathlib.Path(folder)
        self.homepage, self.releases = homepage, releases
        self.found = []

    def expect(self, holds, what):
        if not holds:
            self.found.append(what)
        return holds

    def keys(self, where, mapping, wanted):
        if not self.expect(isinstance(mapping, dict), f"{where}: not a mapping"):
            return False
        self.expect(set(mapping) <= wanted, f"{where}: keys the format does not define: "
                    f"{' '.join(sorted(map(str, set(mapping) - wanted)))}")
        return self.expect(set(mapping) >= wanted, f"{where}: missing {' '.join(sorted(wanted - set(mapping)))}")

    def run(self):
        zips = sorted(self.folder.glob("Zavotrin-*-win64.zip"))
        if not self.expect(len(zips) == 1, f"{len(zips)} Zavotrin-VERSION-win64.zip in {self.folder}"):
            return self.found
        self.version = re.fullmatch(r"Zavotrin-(.+)-win64\.zip", zips[0].name)[1]
        self.zips = {bits: f"Zavotrin-{self.version}-{bits}.zip" for bits in ARCHITECTURES}
        self.sums = dict((name, digest.lower()) for digest, name in re.findall(
            r"^([0-9a-f]{64}) [ *](\S+)$", (self.folder / "SHA256SUMS").read_text(), re.MULTILINE))
        self.published = self.releases.replace("VERSION", self.version)
        self.expect("VERSION" in self.releases, f"the releases pattern {self.releases} holds no VERSION")
        self.check_layout()
        self.check_winget()
        self.check_scoop()
        return self.found

    def check_layout(self):
        winget = f"winget/manifests/z/Zavotrin/Zavotrin/{self.version}"
        self.winget = self.folder / winget
        written = sorted(str(path.relative_to(self.folder)) for top in ("winget", "scoop")
                         for path in (self.folder / top).rglob("*") if path.is_file())
        wanted = sorted([*(f"{winget}/{name}" for name in WINGET), "scoop/zavotrin.json"])
        self.expect(written == wanted, f"the manifests' files are {' '.join(written)}, not {' '.join(wanted)}")
        for name in wanted:
            path = self.folder / name
            if path.is_file():
                self.expect(self.sums.get(name) == hashlib.sha256(path.read_bytes()).hexdigest(),
                            f"SHA256SUMS does not list {name} with its checksum")

    def zip_hash(self, where, bits, digest):
        """DIGEST, which WHERE gives the zip of BITS: 64 hex digits, its
        SHA256SUMS line's and its bytes'."""
        name = self.zips[bits]
        if not self.expect(isinstance(digest, str) and HEX64.fullmatch(digest),
                           f"{where}: {digest!r} is not 64 hex digits"):
            return
        self.expect(digest.lower() == self.sums.get(name), f"{where}: not {name}'s line in SHA256SUMS")
        self.expect(digest.lower() == hashlib.sha256((self.folder / name).read_bytes()).hexdigest(),
                    f"{where}: not the SHA-256 of {name}")

    def held_by_zips(self, where, path):
        for name in self.zips.values():
            with zipfile.ZipFile(self.folder / name) as archive:
                self.expect(path in archive.namelist(), f"{where}: {path} is not in {name}")

    def load_winget(self, name):
        schema, manifest_type, wanted = WINGET[name]
        path = self.winget / name
        if not path.is_file():
            return None
        text = path.read_text(encoding="utf-8")
        self.expect(text.split("\n", 1)[0] == SCHEMA.format(schema), f"{name}: its first line is not the "
                    f"schema line of {schema}")
        try:
            manifest = yaml.safe_load(text)
        except yaml.YAMLError as error:
            self.found.append(f"{name}: not YAML: {error}")
            return None
        if not self.keys(name, manifest, wanted):
            return None
        # A bare date, version or number would be read as one, which the
        # format's string type refuses.
        for where, value in leaves(manifest):
            self.expect(isinstance(value, str), f"{name}: {where} is {type(value).__name__} {value!r}, not a string")
        self.expect(manifest["PackageIdentifier"] == IDENTIFIER, f"{name}: PackageIdentifier is not {IDENTIFIER}")
        self.expect(manifest["PackageVersion"] == self.version, f"{name}: PackageVersion is not {self.version}")
        self.expect(manifest["ManifestType"] == manifest_type, f"{name}: ManifestType is not {manifest_type}")
        self.expect(manifest["ManifestVersion"] == MANIFEST_VERSION, f"{name}: ManifestVersion is not "
                    f"{MANIFEST_VERSION}")
        return manifest

    def check_winget(self):
        parts = IDENTIFIER.split(".")
        self.expect(len(parts) >= 2 and all(re.fullmatch(r'[^\s\\/:*?"<>|]{1,32}', part) for part in parts),
                    f"{IDENTIFIER} is not a winget package identifier")
        version = self.load_winget(f"{IDENTIFIER}.yaml")
        if version:
            self.expect(version["DefaultLocale"] == "en-US", "the version file's DefaultLocale is not en-US")
        installer = self.load_winget(f"{IDENTIFIER}.installer.yaml")
        if installer:
            self.check_installer(installer)
        locale = self.load_winget(f"{IDENTIFIER}.locale.en-US.yaml")
        if locale:
            self.check_locale(locale)

    def check_installer(self, installer):
        where = f"{IDENTIFIER}.installer.yaml"
        self.expect(installer["InstallerType"] == "zip", f"{where}: InstallerType is not zip")
        self.expect(installer["NestedInstallerType"] == "portable", f"{where}: NestedInstallerType is not portable")
        nested = installer["NestedInstallerFiles"]
        if self.expect(isinstance(nested, list) and len(nested) == 1, f"{where}: not one NestedInstallerFiles entry") \
                and self.keys(f"{where}: NestedInstallerFiles[0]", nested[0], NESTED_KEYS):
            self.held_by_zips(f"{where}: RelativeFilePath", nested[0]["RelativeFilePath"])
            self.expect(nested[0]["PortableCommandAlias"] == "zavotrin",
                        f"{where}: PortableCommandAlias is not zavotrin")
        entries = installer["Installers"]
        if not self.expect(isinstance(entries, list), f"{where}: Installers is not a list"):
            return
        by_architecture = {}
        for number, entry in enumerate(entries):
            if self.keys(f"{where}: Installers[{number}]", entry, INSTALLER_KEYS):
                by_architecture[entry["Architecture"]] = entry
        self.expect(sorted(by_architecture) == sorted(winget for winget, _ in ARCHITECTURES.values())
                    and len(entries) == len(ARCHITECTURES),
                    f"{where}: the installers' architectures are {' '.join(map(str, by_architecture))}, not x64 x86")
        for bits, (winget, _) in ARCHITECTURES.items():
            entry = by_architecture.get(winget)
            if entry:
                self.url(f"{where}: the {winget} InstallerUrl", entry["InstallerUrl"], self.published + self.zips[bits])
                self.zip_hash(f"{where}: the {winget} InstallerSha256", bits, entry["InstallerSha256"])

    def url(self, where, url, wanted):
        self.expect(isinstance(url, str) and re.match(r"https?://", url), f"{where}: {url!r} is not http(s)")
        self.expect(url == wanted, f"{where}: {url!r}, not {wanted}")

    def check_locale(self, locale):
        where = f"{IDENTIFIER}.locale.en-US.yaml"
        self.expect(locale["PackageLocale"] == "en-US", f"{where}: PackageLocale is not en-US")
        for key, least, most in (("License", 3, 512), ("ShortDescription", 3, 256), ("Publisher", 2, 256),
                                 ("PackageName", 2, 256)):
            self.expect(isinstance(locale[key], str) and least <= len(locale[key]) <= most,
                        f"{where}: {key} is not {least} to {most} characters")
        self.expect(locale["License"] == "MIT", f"{where}: License is not MIT")
        self.expect(locale["Moniker"] == "zavotrin", f"{where}: Moniker is not zavotrin")
        self.url(f"{where}: PackageUrl", locale["PackageUrl"], self.homepage)
        self.expect(isinstance(locale["LicenseUrl"], str) and locale["LicenseUrl"].startswith(self.homepage),
                    f"{where}: LicenseUrl is not below the home page {self.homepage}")
        tags = locale["Tags"]
        self.expect(isinstance(tags, list) and tags
                    and all(isinstance(tag, str) and re.fullmatch(r"[a-z0-9-]{1,40}", tag) for tag in tags),
                    f"{where}: Tags are not a list of lowercase words")

    def check_scoop_form(self, where, data, scoop):
        """DATA, the bytes of the Scoop manifest SCOOP, as Scoop's formatjson
        writes them."""
        self.expect(b"\n" not in data.replace(b"\r\n", b"") and b"\r" not in data.replace(b"\r\n", b""),
                    f"{where}: its lines do not all end with CRLF")
        self.expect(data.endswith(b"}\r\n"), f"{where}: it does not end with one CRLF after its last line")
        self.expect(data.decode("utf-8").replace("\r\n", "\n").rstrip("\n")
                    == json.dumps(scoop, indent=4, ensure_ascii=False),
                    f"{where}: not laid out as Scoop's formatjson writes it (4-space indent, one key a line)")
        architecture = scoop["architecture"] if isinstance(scoop["architecture"], dict) else {}
        mappings = [(where, scoop), *((f"{where}: architecture.{name}", entry)
                                      for name, entry in architecture.items() if isinstance(entry, dict))]
        for place, mapping in mappings:
            ordered = [key for key in mapping if key in SCOOP_ORDER]
            self.expect(ordered == sorted(ordered, key=SCOOP_ORDER.index),
                        f"{place}: its keys {' '.join(ordered)} are not in the order of Scoop's guide")

    def check_checkver(self, where, checkver):
        """Scoop's checkver: LATEST beside the version folders, and a regex
        that takes from what LATEST holds the whole version it names, this
        one or one that a shorter pattern would cut (1.0.0.10)."""
        self.url(f"{where}: checkver.url", checkver["url"], self.releases.split("VERSION", 1)[0] + "LATEST")
        for version in (self.version, self.version + "0"):
            try:
                found = re.search(checkver["regex"], f"{version}\n")
            except (re.error, TypeError) as error:
                self.found.append(f"{where}: checkver.regex: {error}")
                return
            self.expect(found is not None and found.groups()[:1] == (version,),
                        f"{where}: checkver.regex does not find {version} in a LATEST that holds it")

    def check_scoop(self):
        where = "scoop/zavotrin.json"
        path = self.folder / where
        if not path.is_file():
            return
        data = path.read_bytes()
        try:
            scoop = json.loads(data.decode("utf-8"))
        except ValueError as error:
            self.found.append(f"{where}: not JSON: {error}")
            return
        if not self.keys(where, scoop, SCOOP_KEYS):
            return
        self.check_scoop_form(where, data, scoop)
        self.expect(scoop["version"] == self.version, f"{where}: version is not {self.version}")
        self.expect(scoop["license"] == "MIT", f"{where}: license is not MIT")
        self.expect(isinstance(scoop["description"], str) and scoop["description"], f"{where}: no description")
        self.url(f"{where}: homepage", scoop["homepage"], self.homepage)
        self.expect(scoop["bin"] == "Zavotrin.exe", f"{where}: bin is not Zavotrin.exe")
        if isinstance(scoop["bin"], str):
            self.held_by_zips(f"{where}: bin", scoop["bin"])
        scoop_names = {scoop_name for _, scoop_name in ARCHITECTURES.values()}
        architecture = scoop["architecture"]
        if self.keys(f"{where}: architecture", architecture, scoop_names):
            for bits, (_, name) in ARCHITECTURES.items():
                if self.keys(f"{where}: architecture.{name}", architecture[name], {"url", "hash"}):
                    self.url(f"{where}: architecture.{name}.url", architecture[name]["url"],
                             self.published + self.zips[bits])
                    self.zip_hash(f"{where}: architecture.{name}.hash", bits, architecture[name]["hash"])
        if self.keys(f"{where}: checkver", scoop["checkver"], {"url", "regex"}):
            self.check_checkver(where, scoop["checkver"])
        autoupdate = scoop["autoupdate"]
        if self.keys(f"{where}: autoupdate", autoupdate, {"architecture", "hash"}):
            self.expect(autoupdate["hash"] == {"url": "$baseurl/SHA256SUMS"},
                        f"{where}: autoupdate.hash is not {{\"url\": \"$baseurl/SHA256SUMS\"}}")
            if self.keys(f"{where}: autoupdate.architecture", autoupdate["architecture"], scoop_names):
                for bits, (_, name) in ARCHITECTURES.items():
                    entry = autoupdate["architecture"][name]
                    if self.keys(f"{where}: autoupdate.architecture.{name}", entry, {"url"}):
                        self.url(f"{where}: autoupdate.architecture.{name}.url", entry["url"],
                                 self.releases.replace("VERSION", "$version") + f"Zavotrin-$version-{bits}.zip")


def problems(folder, homepage=None, releases=None):
    """What does not hold of the manifests in FOLDER, a line each."""
    default_homepage, default_releases = public_home()
    return Checks(folder, homepage or default_homepage, releases or default_releases).run()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("folder")
    parser.add_argument("--homepage")
    parser.add_argument("--releases")
    options = parser.parse_args()
    found = problems(options.folder, options.homepage, options.releases)
    for line in found:
        print(f"manifests_test: {line}")
    if not found:
        print(f"manifests_test: the manifests of {options.folder} hold")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
