#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Zavotrin developers
# SPDX-License-Identifier: MIT

"""The Linux executable's protections, read from the ELF file as built (with its
symbols and debug information) and from our own object files:
  elf_hardening_test.py --exe FILE --compiler CXX --objects OBJECT...
CXX is the compiler that linked FILE, asked where its start files are. What
each architecture should have is taken from the file itself, never from the
build's idea of its processor. Read with binutils' readelf, which reads an ELF
file of any architecture."""

import argparse
import os
import re
import subprocess
import sys
import unittest

options = None

# Per ELF machine, as readelf names it: the compiler's control-flow
# protection, as the debug information records it, and the mark it leaves on
# each object file. 32-bit ARM has none.
CONTROL_FLOW = {
    "Advanced Micro Devices X86-64": ("-fcf-protection", "x86 feature: IBT, SHSTK"),
    "AArch64": ("-mbranch-protection=standard", "AArch64 feature: BTI, PAC"),
}
# The files the linker puts around every position-independent executable. The
# linker marks the executable only when every input has the mark, and the C
# library's and GCC's start files have it on some toolchains only (Debian 13's
# arm64, not its amd64, nor Debian 12's).
START_FILES = ["Scrt1.o", "crti.o", "crtn.o", "crtbeginS.o", "crtendS.o"]
# What every one of our compilation units is built with.
COMMON_FLAGS = ["-fPIE", "-fstack-protector-strong", "-fstack-clash-protection"]


def readelf(*args):
    return subprocess.run(["readelf", "--wide", *args], capture_output=True, text=True,
                          check=True).stdout


class ElfHardening(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dynamic = readelf("--dynamic", options.exe)
        cls.imported = set(re.findall(r" UND (\w+)", readelf("--dyn-syms", options.exe)))
        cls.machine = re.search(r"Machine:\s+(.*\S)", readelf("--file-header", options.exe)).group(1)
        cls.control_flow = CONTROL_FLOW.get(cls.machine)

    def test_position_independent(self):
        self.assertRegex(readelf("--file-header", options.exe), r"Type:\s+DYN ")
        self.assertRegex(self.dynamic, r"\(FLAGS_1\)\s+Flags:.* PIE")

    def test_relocations_read_only_and_bound_at_start(self):
        self.assertIn("GNU_RELRO", readelf("--program-headers", options.exe))
        self.assertRegex(self.dynamic, r"\(FLAGS\)\s+.*BIND_NOW")

    def test_stack_protector_and_fortified_calls_present(self):
        self.assertIn("__stack_chk_fail", self.imported)
        fortified = sorted(name for name in self.imported
                           if name.endswith("_chk") and name != "__stack_chk_fail")
        self.assertNotEqual(fortified, [], "no fortified calls among " + str(sorted(self.imported)))

    def test_fortified_at_level_3(self):
        # The sequencer's records are put on the stack by libasound's alloca
        # macros, sized at run time, and cleared with memset: only level 3 of
        # _FORTIFY_SOURCE, which knows such sizes, checks that call.
        self.assertIn("__memset_chk", self.imported)

    def test_each_of_our_compilation_units_has_the_protections(self):
        # Each unit's first entry names its source and the options it was
        # compiled with; ours are the ones under src/.
        units = readelf("--debug-dump=info", options.exe).split("Compilation Unit @")[1:]
        wanted = COMMON_FLAGS + [self.control_flow[0]] if self.control_flow else COMMON_FLAGS
        ours = 0
        for unit in units:
            name = re.search(r"DW_AT_name\s*:.*?:?\s*(\S+)$", unit, re.MULTILINE)
            producer = re.search(r"DW_AT_producer\s*:.*?: (GNU .*)$", unit, re.MULTILINE)
            if name is None or producer is None or "src/" not in name.group(1):
                continue
            ours += 1
            options_given = producer.group(1).split()
            for flag in wanted:
                with self.subTest(unit=name.group(1), flag=flag):
                    self.assertTrue(any(given.startswith(flag) for given in options_given),
                                    producer.group(1))
        self.assertGreater(ours, 0, "no debug information for our own sources")

    def test_our_objects_carry_the_control_flow_mark(self):
        if not self.control_flow:
            self.skipTest("no control-flow protection on " + self.machine)
        # Each argument may be a CMake list of objects.
        for obj in [path for argument in options.objects for path in argument.split(";")]:
            with self.subTest(object=obj):
                self.assertIn(self.control_flow[1], readelf("--notes", obj))

    def test_executable_carries_the_control_flow_mark_where_the_start_files_do(self):
        if not self.control_flow:
            self.skipTest("no control-flow protection on " + self.machine)
        unmarked = []
        for name in START_FILES:
            path = os.path.normpath(subprocess.run(
                [options.compiler, "-print-file-name=" + name],
                capture_output=True, text=True, check=True).stdout.strip())
            if self.control_flow[1] not in readelf("--notes", path):
                unmarked.append(path)
        if unmarked:
            self.skipTest("the toolchain's start files lack the mark, so the executable"
                          " cannot have it: " + " ".join(unmarked))
        self.assertIn(self.control_flow[1], readelf("--notes", options.exe))


def main():
    global options
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True)
    parser.add_argument("--compiler", required=True)
    parser.add_argument("--objects", nargs="+", required=True)
    options = parser.parse_args()
    result = unittest.TextTestRunner(verbosity=2).run(
        unittest.TestLoader().loadTestsFromTestCase(ElfHardening))
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
