#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Zavotrin developers
# SPDX-License-Identifier: MIT

"""Checks a release's bill of materials against the release itself:
  sbom_test.py DIST --notices-script scripts/third-party-notices
DIST holds a release (scripts/release). Its zavotrin_VERSION.spdx.json must be
a valid SPDX 2.3 document (the schema beside this file); name every artifact
with the checksum SHA256SUMS gives it, each generated from the source tarball;
name, for each zip, every library its THIRD-PARTY-NOTICES.txt names (which
package_notices checks against the link map), with the same version, and
every DLL its executable imports, and winmm.dll; for each .deb every package
its Depends names; and state every licence as an SPDX expression whose
LicenseRef- parts it defines. The licence table of the notices script must
hold SPDX expressions only, the entries no build has used yet too.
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
        cls.version = re.match(r"zavotrin_(.*)\.spdx\.json", os.path.basename(path))[1]
        cls.packages = {package["SPDXID"]: package for package in cls.document["packages"]}
        cls.by_file = {package["packageFileName"]: package for package in cls.document["packages"]
                       if "packageFileName" in package}
        cls.relations = {(r["spdxElementId"], r["relationshipType"], r["relatedSpdxElement"])
                         for r in cls.document["relationships"]}
        with open(os.path.join(options.dist, "SHA256SUMS"), encoding="ascii") as sums:
            cls.sums = {line.split()[1]: line.split()[0] for line in sums}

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

    def test_every_artifact_with_its_published_checksum(self):
        artifacts = [name for name in self.sums if not name.endswith((".dsc", ".spdx.json"))]
        self.assertEqual(len([name for name in artifacts if name.endswith((".deb", ".zip"))]), 5)
        source = self.packages["SPDXRef-Source"]
        self.assertEqual(source["packageFileName"], f"zavotrin_{self.version}.tar.xz")
        for name in artifacts:
            with self.subTest(artifact=name):
                self.assertIn(name, self.by_file)
                package = self.by_file[name]
                self.assertEqual(package["checksums"], [{"algorithm": "SHA256", "checksumValue": self.sums[name]}])
                self.assertIn(("SPDXRef-DOCUMENT", "DESCRIBES", package["SPDXID"]), self.relations)
                if package is not source:
                    self.assertIn((package["SPDXID"], "GENERATED_FROM", "SPDXRef-Source"), self.relations)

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
                                     capture_output=True, text=True, check=True).stdout
            wanted = set(re.findall(r"([a-z0-9.+-]+)(?::\S+)? \(>= ([^)]+)\)", depends))
            named = {(p["name"], p["versionInfo"].removeprefix(">= "))
                     for p in self.related(self.by_file[name]["SPDXID"], "DEPENDS_ON")}
            with self.subTest(deb=name):
                self.assertIn("libc6", {package for package, _ in wanted})
                self.assertEqual(named, wanted)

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
