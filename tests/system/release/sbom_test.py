#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Zavotrin developers
# SPDX-License-Identifier: MIT

"""Checks a release's bill of materials against the release itself:
  sbom_test.py DIST --notices-script cmake/third-party-notices
DIST holds a release (release/release), signed or not. Its
zavotrin_VERSION.spdx.json must be a valid SPDX 2.3 document (the schema
beside this file), each relationship in the direction SPDX defines; name
every file SHA256SUMS lists (but itself and the Windows build information)
with the checksum SHA256SUMS gives it, each generated from the upstream
tarball (a .deb from the Debian tarball too), the orig tarball a copy of the
upstream one, the .dsc a metafile of the orig and Debian tarballs; name, for
each zip, every library its
THIRD-PARTY-NOTICES.txt names (which package_notices checks against the link
map), with the same version, and every DLL its executable imports, and
winmm.dll; for each .deb every package its Depends names, with the version
it asks for in a comment, an alternative a VARIANT_OF the first, which the
.deb DEPENDS_ON; hold versions only in versionInfo; give well-formed purls,
ours outside Debian's namespace; and state every licence as an SPDX
expression whose LicenseRef- parts it defines. The licence table of the
notices script must hold SPDX expressions only, the entries no build has
used yet too.
"""

import argparse
import glob
import json
import os
import re
import runpy
import subprocess
import sys
import unittest
import zipfile

import jsonschema
import pefile
from license_expression import get_spdx_licensing

options = None
LICENSING = get_spdx_licensing()

# Each relationship the document uses: the kinds of element it may go from
# and to, as SPDX defines its direction ("A DEPENDS_ON B": A needs B).
DIRECTIONS = {
    "DESCRIBES": ({"document"}, {"source", "orig", "debian", "dsc", "deb", "zip"}),
    "GENERATED_FROM": ({"deb", "zip"}, {"source", "debian"}),
    "METAFILE_OF": ({"dsc"}, {"orig", "debian"}),
    "COPY_OF": ({"orig"}, {"source"}),
    "DEPENDS_ON": ({"deb"}, {"needed", "deb"}),  # a .deb of debugging symbols: on its program's
    "VARIANT_OF": ({"needed"}, {"needed"}),
    "STATIC_LINK": ({"zip"}, {"linked"}),
    "DYNAMIC_LINK": ({"zip"}, {"needed"}),
    "RUNTIME_DEPENDENCY_OF": ({"needed"}, {"zip"}),
}
# A purl: type, namespace and name, version, qualifiers, every part of them
# percent-encoded where it is not a plain character.
PART = r"(?:[A-Za-z0-9._~-]|%[0-9A-F]{2})+"
PURL = re.compile(rf"pkg:[a-z][a-z0-9.+-]*(?:/{PART})+(?:@{PART})?"
                  rf"(?:\?[a-z][a-z0-9._-]*={PART}(?:&[a-z][a-z0-9._-]*={PART})*)?")
# A Debian or upstream version, never a constraint.
VERSION = re.compile(r"[0-9][A-Za-z0-9.+~:-]*")


def licence_problems(expression, defined_refs):
    """What is wrong with an SPDX licence expression: [] if nothing."""
    if expression in ("NOASSERTION", "NONE"):
        return []
    info = LICENSING.validate(expression, strict=True)
    errors = [error for error in info.errors if not error.startswith("Unknown license key")]
    errors += [f"{symbol} is neither an SPDX identifier nor a LicenseRef- the document defines"
               for symbol in info.invalid_symbols if symbol not in defined_refs]
    return errors


class BillOfMaterials(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        (path,) = glob.glob(os.path.join(options.dist, "zavotrin_*.spdx.json"))
        with open(path, encoding="utf-8") as data:
            cls.document = json.load(data)
        cls.upstream = re.match(r"zavotrin_(.*)\.spdx\.json", os.path.basename(path))[1]
        (dsc,) = glob.glob(os.path.join(options.dist, f"zavotrin_{cls.upstream}-*.dsc"))
        cls.version = re.match(r"zavotrin_(.*)\.dsc", os.path.basename(dsc))[1]
        cls.packages = {package["SPDXID"]: package for package in cls.document["packages"]}
        cls.by_file = {package["packageFileName"]: package for package in cls.document["packages"]
                       if "packageFileName" in package}
        cls.relations = {(r["spdxElementId"], r["relationshipType"], r["relatedSpdxElement"])
                         for r in cls.document["relationships"]}
        with open(os.path.join(options.dist, "SHA256SUMS"), encoding="ascii") as sums:
            cls.sums = {line.split()[1]: line.split()[0] for line in sums}

    def kind_of(self, element):
        if element == "SPDXRef-DOCUMENT":
            return "document"
        if element == "SPDXRef-Source":
            return "source"
        name = self.packages[element].get("packageFileName", "")
        for suffix in ("orig.tar.xz", "debian.tar.xz", "dsc", "deb", "zip"):
            if name.endswith("." + suffix):
                return suffix.split(".")[0]
        return element.split("-")[1].lower()

    def related(self, element, kind):
        return [self.packages[other] for (source, relation, other) in self.relations
                if source == element and relation == kind]

    def test_valid_spdx_2_3(self):
        with open(os.path.join(os.path.dirname(__file__), "spdx-2.3.schema.json"), encoding="utf-8") as s:
            schema = json.load(s)
        jsonschema.Draft7Validator(schema).validate(self.document)
        self.assertEqual(self.document["spdxVersion"], "SPDX-2.3")
        ids = [package["SPDXID"] for package in self.document["packages"]]
        self.assertEqual(len(ids), len(set(ids)), "an SPDXID used twice")
        for element in {r["spdxElementId"] for r in self.document["relationships"]} | \
                {r["relatedSpdxElement"] for r in self.document["relationships"]}:
            self.assertIn(element, set(ids) | {"SPDXRef-DOCUMENT"})

    def test_relationships_in_spdx_direction(self):
        for relation in self.document["relationships"]:
            with self.subTest(**relation):
                sources, targets = DIRECTIONS[relation["relationshipType"]]
                self.assertIn(self.kind_of(relation["spdxElementId"]), sources)
                self.assertIn(self.kind_of(relation["relatedSpdxElement"]), targets)

    def test_versions_and_purls(self):
        for package in self.document["packages"]:
            with self.subTest(package=package["SPDXID"]):
                if "versionInfo" in package:
                    self.assertTrue(VERSION.fullmatch(package["versionInfo"]), package["versionInfo"])
                for reference in package.get("externalRefs", []):
                    self.assertTrue(PURL.fullmatch(reference["referenceLocator"]), reference["referenceLocator"])
                    if "packageFileName" in package:
                        self.assertFalse(reference["referenceLocator"].startswith("pkg:deb/debian/"),
                                         "our own package in Debian's namespace")

    def test_every_artifact_with_its_published_checksum(self):
        # The package managers' manifests are listed but run nothing: not described.
        manifests = [name for name in self.sums if name.startswith(("winget/", "scoop/"))]
        for name in manifests:
            self.assertNotIn(name, self.by_file)
        artifacts = [name for name in self.sums
                     if not name.endswith((".spdx.json", "_windows-build.json")) and name not in manifests]
        dsc = self.by_file[f"zavotrin_{self.version}.dsc"]["SPDXID"]
        orig = self.by_file[f"zavotrin_{self.upstream}.orig.tar.xz"]["SPDXID"]
        debian = self.by_file[f"zavotrin_{self.version}.debian.tar.xz"]["SPDXID"]
        self.assertTrue({(dsc, "METAFILE_OF", orig), (dsc, "METAFILE_OF", debian),
                         (orig, "COPY_OF", "SPDXRef-Source")} <= self.relations)
        symbols = [name for name in artifacts if name.startswith("zavotrin-dbgsym_")]
        self.assertEqual(len([name for name in artifacts if name.endswith((".deb", ".zip"))]) - len(symbols), 5)
        self.assertEqual(len(symbols), 3)
        source = self.packages["SPDXRef-Source"]
        self.assertEqual(source["packageFileName"], f"zavotrin-{self.upstream}.tar.xz")
        self.assertEqual(source["checksums"], self.packages[orig]["checksums"])
        for name in artifacts:
            with self.subTest(artifact=name):
                self.assertIn(name, self.by_file)
                package = self.by_file[name]
                self.assertEqual(package["checksums"], [{"algorithm": "SHA256", "checksumValue": self.sums[name]}])
                self.assertIn(("SPDXRef-DOCUMENT", "DESCRIBES", package["SPDXID"]), self.relations)
                if not name.endswith((".dsc", ".tar.xz")):
                    self.assertIn((package["SPDXID"], "GENERATED_FROM", "SPDXRef-Source"), self.relations)
                if name.endswith(".deb"):
                    self.assertIn((package["SPDXID"], "GENERATED_FROM", debian), self.relations)

    def test_what_each_zip_holds_and_needs(self):
        for name in [name for name in self.sums if name.endswith(".zip")]:
            artifact = self.by_file[name]["SPDXID"]
            with zipfile.ZipFile(os.path.join(options.dist, name)) as archive:
                notices = archive.read("THIRD-PARTY-NOTICES.txt").decode("ascii").replace("\r\n", "\n")
                executable = pefile.PE(data=archive.read("Zavotrin.exe"))
            linked = {(p["name"], p["versionInfo"]) for p in self.related(artifact, "STATIC_LINK")}
            noticed = set(re.findall(r"^(\S+)\n    package: \S+ (\S+)\n", notices, re.MULTILINE))
            with self.subTest(zip=name):
                self.assertIn("libstdc++.a", {library for library, _ in noticed})
                self.assertEqual(linked, noticed)
                imported = {entry.dll.decode("ascii") for entry in executable.DIRECTORY_ENTRY_IMPORT}
                self.assertEqual({p["name"] for p in self.related(artifact, "DYNAMIC_LINK")}, imported)
                loaded = [other for (other, relation, element) in self.relations
                          if element == artifact and relation == "RUNTIME_DEPENDENCY_OF"]
                self.assertEqual([self.packages[other]["name"] for other in loaded], ["winmm.dll"])

    def test_what_each_deb_needs(self):
        for name in [name for name in self.sums if name.endswith(".deb")]:
            depends = subprocess.run(["dpkg-deb", "-f", os.path.join(options.dist, name), "Depends"],
                                     capture_output=True, text=True, check=True).stdout.strip()
            artifact = self.by_file[name]["SPDXID"]
            if name.startswith("zavotrin-dbgsym_"):
                # Our own package's symbols: they need that very .deb, no package of Debian's.
                program = self.by_file[name.replace("zavotrin-dbgsym_", "zavotrin_")]
                with self.subTest(deb=name):
                    self.assertEqual(depends, f"zavotrin (= {self.version})")
                    self.assertEqual({other for element, relation, other in self.relations
                                      if element == artifact and relation == "DEPENDS_ON"}, {program["SPDXID"]})
                continue
            needed = {p["name"]: p for p in self.document["packages"]
                      if p["SPDXID"].startswith(f"SPDXRef-Needed-{artifact.removeprefix('SPDXRef-Artifact-')}-")}
            with self.subTest(deb=name):
                self.assertIn("libc6", needed)
                named = set()
                for group in depends.split(", "):
                    alternatives = [re.match(r"([a-z0-9.+-]+)(?::\S+)?(?: \(([<>=]+) ([^)]+)\))?", alternative)
                                    for alternative in group.split(" | ")]
                    first = needed[alternatives[0][1]]["SPDXID"]
                    self.assertIn((artifact, "DEPENDS_ON", first), self.relations)
                    for found in alternatives:
                        package = needed[found[1]]
                        named.add(found[1])
                        if found[2] == "=":
                            self.assertEqual(package.get("versionInfo"), found[3])
                        elif found[2]:
                            self.assertIn(f"any version {found[2]} {found[3]}", package["comment"])
                            self.assertNotIn("versionInfo", package)
                        if package["SPDXID"] != first:
                            self.assertIn((package["SPDXID"], "VARIANT_OF", first), self.relations)
                            self.assertNotIn((artifact, "DEPENDS_ON", package["SPDXID"]), self.relations)
                self.assertEqual(named, set(needed))

    def test_every_licence_is_spdx_or_defined(self):
        defined = {info["licenseId"] for info in self.document["hasExtractedLicensingInfos"]}
        self.assertTrue(all(ref.startswith("LicenseRef-") for ref in defined))
        used = set()
        for package in self.document["packages"]:
            for field in ("licenseConcluded", "licenseDeclared"):
                with self.subTest(package=package["SPDXID"], field=field):
                    self.assertEqual(licence_problems(package[field], defined), [])
                    used.update(re.findall(r"LicenseRef-[\w.-]+", package[field]))
        self.assertEqual(defined, used, "defined LicenseRef- and those used differ")

    def test_licence_table_of_the_notices_script(self):
        script = runpy.run_path(options.notices_script, run_name="third_party_notices")
        expressions = list(script["SPDX_OF_DEBIAN_NAME"].values())
        expressions += [e for libraries in script["PROSE_LICENSED"].values() for members in libraries.values()
                        for e in members.values()]
        for expression in expressions:
            with self.subTest(expression=expression):
                refs = set(re.findall(r"LicenseRef-[\w.-]+", expression))
                self.assertEqual(licence_problems(expression, refs), [])


def main():
    global options
    parser = argparse.ArgumentParser()
    parser.add_argument("dist")
    parser.add_argument("--notices-script", required=True)
    options = parser.parse_args()
    suite = unittest.TestLoader().loadTestsFromTestCase(BillOfMaterials)
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
