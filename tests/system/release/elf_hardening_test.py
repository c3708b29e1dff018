#!/usr/bin/env python3
"""The Linux executable's protections, read from the ELF file as built (with its
symbols and debug information) and from our own object files:
  elf_hardening_test.py --exe FILE --processor P --objects OBJECT...
P is CMake's name for the target processor (x86_64, aarch64, ...). Read with
binutils' readelf, which reads an ELF file of any architecture."""

import argparse
import re
import subprocess
import sys
import unittest

options = None

# Per processor: the compiler's control-flow protection, as the debug
# information records it, and the mark it leaves on each object file.
CONTROL_FLOW = {
    "x86_64": ("-fcf-protection", "x86 feature: IBT, SHSTK"),
    "aarch64": ("-mbranch-protection=standard", "AArch64 feature: BTI, PAC"),
}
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

    def test_each_of_our_compilation_units_has_the_protections(self):
        # Each unit's first entry names its source and the options it was
        # compiled with; ours are the ones under src/.
        units = readelf("--debug-dump=info", options.exe).split("Compilation Unit @")[1:]
        wanted = COMMON_FLAGS + [CONTROL_FLOW[options.processor][0]] \
            if options.processor in CONTROL_FLOW else COMMON_FLAGS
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
        if options.processor not in CONTROL_FLOW:
            self.skipTest("no control-flow protection on " + options.processor)
        mark = CONTROL_FLOW[options.processor][1]
        # Each argument may be a CMake list of objects.
        for obj in [path for argument in options.objects for path in argument.split(";")]:
            with self.subTest(object=obj):
                self.assertIn(mark, readelf("--notes", obj))


def main():
    global options
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True)
    parser.add_argument("--processor", required=True)
    parser.add_argument("--objects", nargs="+", required=True)
    options = parser.parse_args()
    result = unittest.TextTestRunner(verbosity=2).run(
        unittest.TestLoader().loadTestsFromTestCase(ElfHardening))
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
