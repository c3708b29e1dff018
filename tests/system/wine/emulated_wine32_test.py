#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Zavotrin developers
# SPDX-License-Identifier: MIT

"""The 32-bit Zavotrin.exe under Wine's 32-bit loader on a machine whose kernel
runs no 32-bit programs (some virtual machines run none), where the other Wine
tests of the 32-bit build are skipped. The loader runs there under qemu-i386's
user-mode emulation, at about a minute a process, so only what differs between
the 32-bit and the 64-bit build is checked: the record sizes the queries pass, a
name in the ANSI code page, the listing surviving an abrupt end at exit, a
driver beside the executable not loaded by name (the system-folder-only search
is set through a function looked up at run time, called as 32-bit Windows
calls it), and the unit tests built for 32-bit Windows.
Exits with status 77 (skipped) where the loader runs by itself, since the full
set of Wine tests then runs, and where the loader is position-independent
(Debian 13's Wine 10), which qemu-i386 cannot serve here (see main)."""

import argparse
import glob
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

from test_winmm_setup import DRIVER_LOADED_BY_PATH_ONLY, install_test_winmm, listing, plant_driver

options = None

I386_DLLS = "/usr/lib/i386-linux-gnu/wine/i386-windows"
# Wine's 32-bit code expects the low 3 GB of its address space for itself.
GUEST_ADDRESS_SPACE = "0xc0000000"


def position_independent(program):
    """Whether an ELF program is of type ET_DYN, loaded wherever the system puts it."""
    with open(program, "rb") as elf:
        header = elf.read(18)
    return header[:4] == b"\x7fELF" and int.from_bytes(header[16:18], "little") == 3


def wine_environment():
    return {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": os.environ.get("HOME", "/"),
            "LANG": "C", "WINEPREFIX": options.prefix, "WINEDEBUG": "-all",
            "WINEDLLOVERRIDES": "mscoree,mshtml=;winemenubuilder.exe=d;winedbg.exe=d;"
                                "winealsa.drv,winepulse.drv=d;winmm=n"}


class EmulatedWine32(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        subprocess.run([options.wineserver, "-k"], env=wine_environment(),
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        shutil.rmtree(options.prefix, ignore_errors=True)
        os.makedirs(options.prefix)
        cls.log = open(options.prefix + ".log", "wb")
        # The prefix is made by the 64-bit loader; it cannot start the 32-bit
        # programs that would fill syswow64, so Wine's 32-bit DLLs go there here.
        env = dict(wine_environment(), WINELOADER=options.wine64)
        subprocess.run([options.wine64, "wineboot", "-i"], env=env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=cls.log, timeout=300, check=True)
        syswow64 = os.path.join(options.prefix, "drive_c/windows/syswow64")
        for dll in glob.glob(os.path.join(I386_DLLS, "*")):
            shutil.copy(dll, syswow64)
        install_test_winmm(syswow64, options.test_winmm)
        cls.folder, cls.exe = options.work_dir, options.exe

    @classmethod
    def tearDownClass(cls):
        subprocess.run([options.wineserver, "-k"], env=wine_environment(),
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        cls.log.close()

    def run_emulated(self, exe, scenario=""):
        # The loader would exec itself again, which this kernel cannot do.
        env = dict(wine_environment(), WINELOADER=options.loader, WINELOADERNOEXEC="1",
                   ZAVOTRIN_TEST_MIDI=scenario)
        with tempfile.TemporaryFile() as out:
            status = subprocess.run([options.qemu, "-R", GUEST_ADDRESS_SPACE, options.loader, exe],
                                    cwd=self.folder, env=env, stdin=subprocess.DEVNULL, stdout=out,
                                    stderr=self.log, timeout=600).returncode
            out.seek(0)
            return status, out.read()

    def run_zavotrin(self, scenario):
        return self.run_emulated(self.exe, scenario)

    def test_unit_tests(self):
        status, out = self.run_emulated(options.unit_tests)
        self.assertEqual(status, 0, out.decode(errors="replace"))
        self.assertIn(b"[  PASSED  ]", out)

    def test_queries_get_the_full_record_size(self):
        self.assertEqual(self.run_zavotrin("record-size"), (0, listing(
            b"MIDI Input Devices:", b"DevID # 0 [size 76]",
            b"MIDI Output Devices:", b"DevID # 0 [size 84]")))

    def test_name_in_the_locales_code_page(self):
        line = b"DevID # 0 [Caf\xe9 ? ? ??????]"
        self.assertEqual(self.run_zavotrin("accented"), (0, listing(
            b"MIDI Input Devices:", line, b"MIDI Output Devices:", line)))

    def test_listing_survives_a_process_ended_while_unloading(self):
        self.assertEqual(self.run_zavotrin("terminate-at-unload"), (3, listing(
            b"MIDI Input Devices:", b"DevID # 0 [Port]", b"DevID # 1 [Port]", b"DevID # 2 [Port]",
            b"MIDI Output Devices:", b"DevID # 0 [Port]", b"DevID # 1 [Port]")))

    def test_a_driver_beside_the_executable_is_not_loaded_by_name(self):
        exe = plant_driver(os.path.join(self.folder, "driver"), self.exe, options.test_winmm,
                           current=self.folder)
        self.assertEqual(self.run_emulated(exe, "find-driver"), (0, DRIVER_LOADED_BY_PATH_ONLY))


def main():
    global options
    parser = argparse.ArgumentParser()
    parser.add_argument("--loader", required=True, help="Wine's 32-bit loader")
    parser.add_argument("--wine64", required=True, help="Wine's 64-bit loader")
    parser.add_argument("--wineserver", required=True)
    parser.add_argument("--qemu", required=True, help="qemu-i386-static")
    parser.add_argument("--exe", required=True)
    parser.add_argument("--test-winmm", required=True)
    parser.add_argument("--unit-tests", required=True)
    parser.add_argument("--work-dir", required=True)
    options, rest = parser.parse_known_args()
    try:
        runs_by_itself = subprocess.run([options.loader, "--version"], stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL).returncode == 0
    except OSError:
        runs_by_itself = False
    if runs_by_itself:
        print("emulated_wine32_test: the 32-bit loader runs here; the other Wine tests cover it")
        return 77
    # qemu-i386 puts a position-independent program at 0x400000, where 32-bit
    # Windows programs are linked; Wine 10 then starts the program in a new
    # process (through start.exe), and that process's loader only a kernel
    # that runs 32-bit programs can start.
    if position_independent(options.loader):
        print("emulated_wine32_test: skipped: this kernel runs no 32-bit programs, and Wine's 32-bit "
              "loader %s is position-independent, which qemu-i386 loads at 0x400000, where the "
              "32-bit program must go" % options.loader)
        return 77
    os.makedirs(options.work_dir, exist_ok=True)
    options.prefix = os.path.join(options.work_dir, "wineprefix")
    result = unittest.main(argv=[sys.argv[0], "-v", *rest], exit=False).result
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
