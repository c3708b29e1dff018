#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Zavotrin developers
# SPDX-License-Identifier: MIT

"""The Windows executable's protections, read from the file as built (with its
symbol table) and from the one its zip ships (stripped): ASLR (DYNAMIC_BASE, and
HIGH_ENTROPY_VA on x64), DEP (NX_COMPAT), no link time in its header; and, where
the symbols show it, a stack protector that our own code calls.
  pe_hardening_test.py --exe FILE --zip ZIP --objdump MINGW_OBJDUMP"""

import argparse
import re
import subprocess
import sys
import unittest
import zipfile

import pefile

options = None


class PeHardening(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with zipfile.ZipFile(options.zip) as archive:
            shipped = archive.read("Zavotrin.exe")
        cls.images = {"built": pefile.PE(options.exe, fast_load=True),
                      "shipped": pefile.PE(data=shipped, fast_load=True)}

    def test_address_space_randomized_and_data_not_executable(self):
        for kind, pe in self.images.items():
            with self.subTest(kind):
                flags = pe.OPTIONAL_HEADER
                self.assertTrue(flags.IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE)
                self.assertTrue(flags.IMAGE_DLLCHARACTERISTICS_NX_COMPAT)
                if pe.FILE_HEADER.Machine == pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_AMD64"]:
                    self.assertTrue(flags.IMAGE_DLLCHARACTERISTICS_HIGH_ENTROPY_VA)
                # The randomized image must be movable: its relocations are kept.
                self.assertFalse(pe.FILE_HEADER.IMAGE_FILE_RELOCS_STRIPPED)

    def test_no_link_time_in_the_header(self):
        # Stripping writes the time stamp anew: the shipped file must keep 0 too.
        for kind, pe in self.images.items():
            with self.subTest(kind):
                self.assertEqual(pe.FILE_HEADER.TimeDateStamp, 0)

    def test_our_code_calls_the_stack_protector(self):
        code = subprocess.run([options.objdump, "--disassemble", options.exe], capture_output=True,
                              text=True, check=True).stdout
        callers, function = set(), None
        for line in code.splitlines():
            start = re.match(r"^[0-9a-f]+ <(.+)>:$", line)
            if start:
                function = start.group(1)
            elif re.search(r"\bcall\S*\s+[0-9a-f]+ <_*stack_chk_fail>", line):
                callers.add(function)
        # Our code is C++, its functions' names mangled (_Z..., __Z... on x86);
        # the C run time's and the protector's own are not.
        ours = sorted(name for name in callers if re.match(r"_+Z", name))
        self.assertNotEqual(ours, [], "callers of __stack_chk_fail: " + str(sorted(callers)))


def main():
    global options
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True)
    parser.add_argument("--zip", required=True)
    parser.add_argument("--objdump", required=True)
    options = parser.parse_args()
    result = unittest.TextTestRunner(verbosity=2).run(
        unittest.TestLoader().loadTestsFromTestCase(PeHardening))
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
