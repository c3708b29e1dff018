#!/usr/bin/env python3
"""Checks the packages CPack built:
  package_test.py deb --deb FILE --version V   the Debian package: control fields,
      files, the unpacked executable, its package note and its manual page
  package_test.py zip --zip FILE               the Windows zip: what it holds
"""

import argparse
import os
import subprocess
import sys
import tempfile
import unittest
import zipfile

options = None


def output_of(*command):
    return subprocess.run(command, capture_output=True, text=True, check=True).stdout


class DebianPackage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.unpacked = tempfile.TemporaryDirectory()
        cls.root = cls.unpacked.name
        subprocess.run(["dpkg-deb", "-x", options.deb, cls.root], check=True)

    @classmethod
    def tearDownClass(cls):
        cls.unpacked.cleanup()

    def test_file_name_and_control_fields(self):
        self.assertEqual(os.path.basename(options.deb), "zavotrin_%s_amd64.deb" % options.version)
        fields = {}
        for line in output_of("dpkg-deb", "-f", options.deb).splitlines():
            name, _, value = line.partition(": ")
            fields[name] = value
        self.assertEqual(fields["Package"], "zavotrin")
        self.assertEqual(fields["Version"], options.version)
        self.assertEqual(fields["Architecture"], "amd64")
        self.assertEqual(fields["Description"], "List the MIDI devices on your computer")
        depends = [entry.split(" ")[0] for entry in fields["Depends"].split(", ")]
        self.assertIn("libasound2", depends)
        self.assertIn("libc6", depends)

    def test_files(self):
        files = sorted(line.split()[-1] for line in output_of("dpkg-deb", "-c", options.deb).splitlines()
                       if not line.startswith("d"))
        self.assertEqual(files, ["./usr/bin/zavotrin", "./usr/share/doc/zavotrin/LICENSE",
                                 "./usr/share/doc/zavotrin/README.md",
                                 "./usr/share/man/man1/zavotrin.1"])

    def test_unpacked_executable_lists(self):
        run = subprocess.run([os.path.join(self.root, "usr/bin/zavotrin")], capture_output=True,
                             env={"LC_ALL": "C.UTF-8"})
        self.assertEqual(run.returncode, 0)
        if not os.path.exists("/dev/snd/seq"):
            self.assertEqual(run.stdout, b"MIDI Input Devices:\nMIDI Output Devices:\n")
            self.assertEqual(run.stderr, b"")

    def test_executable_names_its_package(self):
        notes = output_of("readelf", "-n", os.path.join(self.root, "usr/bin/zavotrin"))
        self.assertIn('"name":"zavotrin"', notes)
        self.assertIn('"version":"%s"' % options.version, notes)

    def test_manual_page_renders_without_warnings(self):
        page = os.path.join(self.root, "usr/share/man/man1/zavotrin.1")
        lint = subprocess.run(["groff", "-man", "-ww", "-z", page], capture_output=True, text=True)
        self.assertEqual((lint.returncode, lint.stderr), (0, ""))
        text = open(page).read()
        for section in ["NAME", "SYNOPSIS", "DESCRIPTION", "OUTPUT", '"EXIT STATUS"',
                        "ENVIRONMENT", "FILES", '"SEE ALSO"']:
            self.assertIn(".SH " + section + "\n", text)
        self.assertIn('"Zavotrin %s"' % options.version, text)


class WindowsZip(unittest.TestCase):
    def test_holds_the_executable_and_its_documents(self):
        with zipfile.ZipFile(options.zip) as archive:
            self.assertEqual(sorted(archive.namelist()), ["LICENSE", "README.md", "Zavotrin.exe"])
            self.assertEqual(archive.read("Zavotrin.exe")[:2], b"MZ")


def main():
    global options
    parser = argparse.ArgumentParser()
    parser.add_argument("kind", choices=["deb", "zip"])
    parser.add_argument("--deb")
    parser.add_argument("--zip")
    parser.add_argument("--version")
    options = parser.parse_args()
    suite = DebianPackage if options.kind == "deb" else WindowsZip
    result = unittest.TextTestRunner(verbosity=2).run(unittest.TestLoader().loadTestsFromTestCase(suite))
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
