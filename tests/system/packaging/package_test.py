#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Zavotrin developers
# SPDX-License-Identifier: MIT

"""Checks the packages: the Debian package dpkg-buildpackage built, the zip CPack built:
  package_test.py deb --deb FILE --version V --architecture A   (V: the Debian version)
      the Debian package for Debian architecture A: file name, control fields,
      files and their modes, the unpacked executable, its package note, manual
      page and changelog
  package_test.py zip --zip FILE               the Windows zip: what it holds, its
      plain-text documents, and that its executable is stripped and for the
      architecture its name says
  package_test.py zip-notices --zip FILE --map MAP --notices-script cmake/third-party-notices
      the zip's THIRD-PARTY-NOTICES.txt names each library the link map of its
      executable names, with the Debian package and version it came from; the
      script gives each licence of a compound licence line its own text, and
      stops at a member of GCC's libraries that its table does not name
  package_test.py deb-notices --map MAP --copyright debian/copyright
      the Debian package's copyright file names each file of others linked
      statically into zavotrin
"""

import argparse
import glob
import gzip
import os
import re
import runpy
import struct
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
        self.assertEqual(os.path.basename(options.deb),
                         "zavotrin_%s_%s.deb" % (options.version, options.architecture))
        fields = {}
        for line in output_of("dpkg-deb", "-f", options.deb).splitlines():
            if line.startswith(" "):
                fields[name] += "\n" + line
            else:
                name, _, fields[name] = line.partition(": ")
        self.assertEqual(fields["Package"], "zavotrin")
        self.assertEqual(fields["Version"], options.version)
        self.assertEqual(fields["Architecture"], options.architecture)
        # The extended description after the summary is lintian's to check.
        self.assertEqual(fields["Description"].split("\n")[0], "List the MIDI devices on your computer")
        depends = [entry.split(" ")[0] for entry in fields["Depends"].split(", ")]
        # Debian 13 renamed it for its 64-bit time_t.
        self.assertTrue({"libasound2", "libasound2t64"} & set(depends), depends)
        self.assertIn("libc6", depends)
        if options.architecture == "armhf":
            # Debian 13's armhf libasound2t64 does not provide libasound2: either must do.
            libasound = [entry for entry in fields["Depends"].split(", ") if entry.startswith("libasound2 ")]
            self.assertEqual([alternative.split(" ")[0] for alternative in libasound[0].split(" | ")],
                             ["libasound2", "libasound2t64"])

    def test_files(self):
        files = sorted(line.split()[-1] for line in output_of("dpkg-deb", "-c", options.deb).splitlines()
                       if not line.startswith("d"))
        self.assertEqual(files, ["./usr/bin/zavotrin", "./usr/share/doc/zavotrin/README.md.gz",
                                 "./usr/share/doc/zavotrin/changelog.Debian.gz",
                                 "./usr/share/doc/zavotrin/changelog.gz",
                                 "./usr/share/doc/zavotrin/copyright",
                                 "./usr/share/man/man1/zavotrin.1.gz"])

    def test_modes_as_in_debian_whatever_the_umask(self):
        # Built from a checkout under umask 077 by the package_build test.
        data = output_of("dpkg-deb", "-c", options.deb).splitlines()
        control = subprocess.run("dpkg-deb --ctrl-tarfile '%s' | tar -tv" % options.deb, shell=True,
                                 capture_output=True, text=True, check=True).stdout.splitlines()
        modes = {line.split()[-1]: line.split()[0] for line in data + control}
        expected = {name: "drwxr-xr-x" if mode.startswith("d") else "-rw-r--r--"
                    for name, mode in modes.items()}
        expected["./usr/bin/zavotrin"] = "-rwxr-xr-x"
        self.assertEqual(modes, expected)

    def test_unpacked_executable_lists(self):
        run = subprocess.run([os.path.join(self.root, "usr/bin/zavotrin")], capture_output=True,
                             env={"LC_ALL": "C.UTF-8"})
        self.assertEqual(run.returncode, 0)
        if not os.path.exists("/dev/snd/seq"):
            self.assertEqual(run.stdout, b"MIDI Input Devices:\nMIDI Output Devices:\n")
            self.assertTrue(run.stderr.startswith(b"zavotrin: no ALSA sequencer here"), run.stderr)

    def test_executable_names_its_package(self):
        notes = output_of("readelf", "-n", os.path.join(self.root, "usr/bin/zavotrin"))
        self.assertIn('"name":"zavotrin"', notes)
        self.assertIn('"version":"%s"' % options.version, notes)
        self.assertIn('"architecture":"%s"' % options.architecture, notes)

    def test_manual_page_renders_without_warnings(self):
        with gzip.open(os.path.join(self.root, "usr/share/man/man1/zavotrin.1.gz"), "rt") as page:
            text = page.read()
        lint = subprocess.run(["groff", "-man", "-ww", "-z"], input=text, capture_output=True, text=True)
        self.assertEqual((lint.returncode, lint.stderr), (0, ""))
        for section in ["NAME", "SYNOPSIS", "DESCRIPTION", "OUTPUT", '"EXIT STATUS"',
                        "ENVIRONMENT", "FILES", '"SEE ALSO"']:
            self.assertIn(".SH " + section + "\n", text)
        # The upstream version: the Debian revision is the package's alone.
        self.assertIn('"Zavotrin %s"' % options.version.rsplit("-", 1)[0], text)

    def test_changelog_starts_with_this_version(self):
        # lintian does not compare the changelog with the package's version.
        with gzip.open(os.path.join(self.root, "usr/share/doc/zavotrin/changelog.Debian.gz"), "rt") as changelog:
            self.assertEqual(changelog.readline().split()[:2], ["zavotrin", "(%s)" % options.version])


# The PE machine field for each zip: win32 holds an x86 executable, win64 an x64 one.
PE_MACHINES = {"win32": 0x14C, "win64": 0x8664}


def pe_file_header(image):
    """From the COFF file header of a PE image: its machine, its number of symbols,
    and the names of its sections."""
    header = struct.unpack_from("<I", image, 0x3C)[0]
    if image[:2] != b"MZ" or image[header:header + 4] != b"PE\0\0":
        raise ValueError("not a PE image")
    machine, sections, _, symbols_at, symbols, optional_size, _ = struct.unpack_from(
        "<HHIIIHH", image, header + 4)
    first_section = header + 24 + optional_size
    names = []
    for i in range(sections):
        name = image[first_section + 40 * i:first_section + 40 * i + 8].rstrip(b"\0")
        # "/4": a long name, at that offset in the string table after the symbols.
        if name.startswith(b"/"):
            start = symbols_at + 18 * symbols + int(name[1:])
            name = image[start:image.index(b"\0", start)]
        names.append(name.decode())
    return machine, symbols, names


# The words of the zip's README that say which Windows it is for.
WINDOWS_KINDS = {"win32": "32-bit Windows", "win64": "64-bit Windows"}


class WindowsZip(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.kind = os.path.basename(options.zip).rsplit("-", 1)[-1].removesuffix(".zip")
        with zipfile.ZipFile(options.zip) as archive:
            cls.members = {info.filename: (info.external_attr >> 16, archive.read(info))
                           for info in archive.infolist()}
        cls.exe = cls.members.get("Zavotrin.exe", (0, b""))[1]

    def test_holds_the_executable_and_its_documents(self):
        self.assertEqual(sorted(self.members),
                         ["LICENSE.txt", "README.txt", "THIRD-PARTY-NOTICES.txt", "Zavotrin.exe"])
        self.assertEqual(self.exe[:2], b"MZ")
        # Unzipped on Linux, readable by all, whatever the umask of whoever packed it.
        self.assertEqual({name: oct(mode & 0o777) for name, (mode, _) in self.members.items()},
                         {"LICENSE.txt": "0o644", "README.txt": "0o644",
                          "THIRD-PARTY-NOTICES.txt": "0o644", "Zavotrin.exe": "0o755"})

    def test_documents_are_plain_text_for_windows(self):
        for name in ["README.txt", "LICENSE.txt", "THIRD-PARTY-NOTICES.txt"]:
            text = self.members[name][1].decode("ascii")
            lines = text.split("\r\n")
            self.assertEqual(lines[-1], "", name + " ends without CR LF")
            self.assertEqual([line for line in lines if "\r" in line or "\n" in line], [], name)
            self.assertEqual([line for line in lines if len(line) > 79], [], name)
        readme = self.members["README.txt"][1].decode("ascii")
        # For this zip's Windows, not the repository's Markdown README.
        self.assertTrue(readme.startswith("Zavotrin "), readme[:40])
        self.assertIn(WINDOWS_KINDS[self.kind], readme.split("\r\n")[0])
        self.assertNotIn("```", readme)
        # How to run it in either console, what failing looks like, and the licence.
        for words in [".\\Zavotrin.exe", "Command Prompt", "PowerShell", "Fatal Error: ",
                      "status 1", "LICENSE.txt", "THIRD-PARTY-NOTICES.txt"]:
            self.assertIn(words, readme)
        self.assertTrue(self.members["LICENSE.txt"][1].startswith(b"MIT License\r\n"))

    def test_executable_for_the_architecture_its_name_says(self):
        self.assertIn(self.kind, PE_MACHINES)
        self.assertEqual(pe_file_header(self.exe)[0], PE_MACHINES[self.kind])

    def test_executable_has_no_symbol_table(self):
        _, symbols, sections = pe_file_header(self.exe)
        self.assertEqual(symbols, 0)
        self.assertEqual([name for name in sections if name.startswith(".debug")], [])


def linked_files(map_file):
    """Every file of others the linker took code from: archives it took
    members of, object files it loaded whole; our own have relative paths."""
    with open(map_file, encoding="utf-8", errors="replace") as text:
        whole = text.read()
    members = whole.split("\nDiscarded input sections", 1)[0]
    files = re.findall(r"^(/[^()\s]+)\(", members, re.MULTILINE)
    files += re.findall(r"^LOAD (/\S+\.o)$", whole, re.MULTILINE)
    return sorted({os.path.normpath(path) for path in files})


def package_of(path):
    owner = subprocess.run(["dpkg-query", "-S", path], capture_output=True, text=True, check=True)
    package = owner.stdout.split(":")[0]
    version, source = subprocess.run(
        ["dpkg-query", "-W", "-f", "${Version}\t${source:Package}", package],
        capture_output=True, text=True, check=True).stdout.split("\t")
    return package, version, source


# The notices: every library of others that the linker put into the
# executable, as its link map says, has its notice where the package's users
# find it. The map is read here on its own, not by the script that writes the
# notices, so that a library that script leaves out shows.


class WindowsNotices(unittest.TestCase):
    def test_every_linked_library_has_its_notice(self):
        with zipfile.ZipFile(options.zip) as archive:
            notices = archive.read("THIRD-PARTY-NOTICES.txt").decode("ascii").replace("\r\n", "\n")
        files = linked_files(options.map)
        self.assertIn("libstdc++.a", [os.path.basename(path) for path in files])
        for path in files:
            package, version, source = package_of(path)
            with self.subTest(library=path):
                entry = re.search(rf"^{re.escape(os.path.basename(path))}\n"
                                  rf"    package: {re.escape(package)} {re.escape(version)}\n"
                                  rf"    source package: {re.escape(source)} .*\n"
                                  rf"    licence: \S", notices, re.MULTILINE)
                self.assertIsNotNone(entry, f"no notice names {path} from {package} {version}")
                self.assertIn(f"\nNotices of {source}\n", notices)

    @staticmethod
    def notices_script_package(source, copyright_files):
        """The notices script's view of the copyright file of one of SOURCE's
        installed packages, and the script's names."""
        script = runpy.run_path(options.notices_script, run_name="third_party_notices")
        copyright_file = sorted(glob.glob(copyright_files))[0]
        return script["Package"]("fixture", {"source": source}, copyright_file), script

    def test_each_licence_of_a_compound_line_brings_its_text(self):
        # getopt.c's paragraph names two licences and gives neither's text:
        # each has a paragraph of its own.
        package, _ = self.notices_script_package("mingw-w64", "/usr/share/doc/mingw-w64-*-dev/copyright")
        expression = package.license_of("libmingwex.a", "getopt.o", "mingw-w64-crt/misc/getopt.c")
        self.assertEqual(expression, "BSD-2-Clause AND ISC")
        (notice,) = package.notices
        self.assertIn("License: BSD-2-clause-NetBSD and ISC\n", notice)
        for licence, words in [("BSD-2-clause-NetBSD", "Redistributions of source code must retain"),
                               ("ISC", "Permission to use, copy, modify, and distribute")]:
            with self.subTest(licence=licence):
                self.assertIn(words, notice.partition(f"\n{licence}:\n")[2][:300])

    def test_only_the_gcc_runtime_members_the_table_names(self):
        package, script = self.notices_script_package("gcc-mingw-w64",
                                                      "/usr/share/doc/gcc-mingw-w64-*-win32/copyright")
        runtime = "GPL-3.0-or-later WITH GCC-exception-3.1"
        rows = [("libstdc++.a", "eh_alloc.o", runtime), ("libgcc_eh.a", "unwind-seh.o", runtime),
                ("crtbegin.o", None, runtime),
                ("libstdc++.a", "cp-demangle.o", "GPL-2.0-or-later WITH GCC-exception-2.0"),
                # Ryu's code, fast_float's, soft-fp's (LGPL), another library.
                ("libstdc++.a", "floating_to_chars.o", None), ("libstdc++.a", "floating_from_chars.o", None),
                ("libgcc.a", "addtf3.o", None), ("libquadmath.a", "sqrtq.o", None)]
        for library, member, licence in rows:
            with self.subTest(library=library, member=member):
                if licence:
                    self.assertEqual(package.license_of(library, member, None), licence)
                else:
                    with self.assertRaises(SystemExit) as stopped:
                        package.license_of(library, member, None)
                    self.assertIn(f"{library}({member})", str(stopped.exception.code))


class DebianCopyright(unittest.TestCase):
    def test_copyright_names_every_statically_linked_file(self):
        with open(options.copyright, encoding="utf-8") as text:
            copyright_file = text.read()
        files = linked_files(options.map)
        self.assertNotEqual(files, [], "the map names no start-up code at all")
        for path in files:
            # By the file's name: a cross build takes the same files from
            # Debian's cross packages (libc6-dev-arm64-cross, of the source
            # cross-toolchain-base), whose names say nothing of glibc.
            with self.subTest(file=path):
                self.assertRegex(copyright_file, rf"(?<![\w.]){re.escape(os.path.basename(path))}\b",
                                 f"debian/copyright does not name {os.path.basename(path)}, "
                                 f"which {package_of(path)[0]} put into zavotrin")


SUITES = {"deb": DebianPackage, "zip": WindowsZip,
          "zip-notices": WindowsNotices, "deb-notices": DebianCopyright}


def main():
    global options
    parser = argparse.ArgumentParser()
    parser.add_argument("kind", choices=list(SUITES))
    parser.add_argument("--deb")
    parser.add_argument("--zip")
    parser.add_argument("--version")
    parser.add_argument("--architecture")
    parser.add_argument("--map")
    parser.add_argument("--copyright")
    parser.add_argument("--notices-script")
    options = parser.parse_args()
    suite = SUITES[options.kind]
    result = unittest.TextTestRunner(verbosity=2).run(unittest.TestLoader().loadTestsFromTestCase(suite))
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
