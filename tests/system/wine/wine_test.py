#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Zavotrin developers
# SPDX-License-Identifier: MIT

"""Zavotrin.exe run for real under Wine: with Wine's own winmm, which has no MIDI
devices, with test_winmm.dll (built from test_winmm.c) in the system folder
serving device sets, with a winmm.dll planted where Windows would look first
for an imported one, with MIDI drivers planted beside the executable and in
the current folder, and with no winmm that loads."""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

from test_winmm_setup import DRIVER_LOADED_BY_PATH_ONLY, drivers_found, listing, plant_driver

options = None


def run_zavotrin(exe, args=(), scenario=None, lang="C", locpath=None, cwd=None,
                 overrides=None, stderr_file=None):
    """Runs exe under Wine with a clean environment, in the folder cwd if given,
    with the DLL overrides given (winmm=n, the test winmm.dll, with a scenario);
    its stderr, with Wine's, into stderr_file if given. Returns (status, stdout bytes)."""
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": os.environ.get("HOME", "/"),
           "LANG": lang}
    if scenario is not None:
        env["ZAVOTRIN_TEST_MIDI"] = scenario
        overrides = overrides or "winmm=n"
    if overrides is not None:
        env["ZAVOTRIN_WINEDLLOVERRIDES"] = overrides
    if locpath is not None:
        env["LOCPATH"] = locpath
    if stderr_file is not None:
        env["ZAVOTRIN_WINE_STDERR"] = stderr_file
    # A file, not a pipe: a process Wine starts in the background could hold a pipe open.
    with tempfile.TemporaryFile() as out:
        status = subprocess.run([options.wine_run, exe, *args], stdin=subprocess.DEVNULL,
                                stdout=out, env=env, cwd=cwd, timeout=300).returncode
        out.seek(0)
        return status, out.read()


def fresh_folder(name):
    """An empty folder of this name under the work folder."""
    folder = os.path.join(options.work_dir, name)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    return folder


class WinesOwnWinmm(unittest.TestCase):
    def test_lists_two_headers_whatever_the_arguments(self):
        for args in ([], ["--help"], ["/?", "two words", "%s%n"]):
            with self.subTest(args=args):
                self.assertEqual(run_zavotrin(options.exe, args),
                                 (0, listing(b"MIDI Input Devices:", b"MIDI Output Devices:")))


NAME_31 = b"ABCDEFGHIJKLMNOPQRSTUVWXYZabcde"


class TestWinmm(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.exe = options.exe
        # Wine takes its code page from the Unix locale, which must exist.
        cls.locales = os.path.join(options.work_dir, "locales")
        os.makedirs(cls.locales, exist_ok=True)
        for name, source, charmap in [("ru_RU.UTF-8", "ru_RU", "UTF-8"),
                                      ("en_US.UTF-8", "en_US", "UTF-8")]:
            subprocess.run(["localedef", "-c", "-i", source, "-f", charmap,
                            os.path.join(cls.locales, name)],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            if not os.path.exists(os.path.join(cls.locales, name, "LC_CTYPE")):
                raise RuntimeError("localedef could not build " + name)

    def check(self, scenario, expected, lang="C", status=0):
        with self.subTest(scenario=scenario, lang=lang):
            self.assertEqual(run_zavotrin(self.exe, scenario=scenario, lang=lang,
                                          locpath=self.locales), (status, expected))

    def test_device_sets(self):
        self.check("many", listing(
            b"MIDI Input Devices:",
            *[b"DevID # %d [Port]" % i for i in range(10)],
            b"DevID #10 [Port]", b"DevID #11 [Port]",
            b"MIDI Output Devices:", b"DevID # 0 [Port]"))
        long_then_failing = [b"DevID # 0 [" + NAME_31 + b"]", b"DevID # 1 []", b"DevID # 2 [Short]"]
        self.check("long-then-failing", listing(b"MIDI Input Devices:", *long_then_failing,
                                                b"MIDI Output Devices:", *long_then_failing))
        self.check("directives", listing(b"MIDI Input Devices:", b"DevID # 0 [%s%n%d %ls %%]",
                                         b"MIDI Output Devices:", b"DevID # 0 [%s%n%d %ls %%]"))
        # A name field filled to the end with no terminator: 31 printed, nothing beyond.
        self.check("filled", listing(b"MIDI Input Devices:", b"DevID # 0 [" + b"Z" * 31 + b"]",
                                     b"MIDI Output Devices:", b"DevID # 0 [" + b"Z" * 31 + b"]"))

    def test_queries_get_the_full_record_size(self):
        self.check("record-size", listing(b"MIDI Input Devices:", b"DevID # 0 [size 76]",
                                          b"MIDI Output Devices:", b"DevID # 0 [size 84]"))

    def test_names_in_the_locales_code_page(self):
        # "Café Ω 𝄞 Привет": Ω, the clef (a surrogate pair) and Cyrillic are not in
        # cp1252; é, Ω and the clef are not in cp1251. Each becomes one '?'.
        for lang, name in [("C", b"Caf\xe9 ? ? ??????"),
                           ("en_US.UTF-8", b"Caf\xe9 ? ? ??????"),
                           ("ru_RU.UTF-8", b"Caf? ? ? \xcf\xf0\xe8\xe2\xe5\xf2")]:
            line = b"DevID # 0 [" + name + b"]"
            self.check("accented", listing(b"MIDI Input Devices:", line,
                                           b"MIDI Output Devices:", line), lang)

    def test_control_characters_never_reach_the_output(self):
        # Each becomes U+FFFD, which the ANSI code page lacks: one '?' each, as for
        # U+2027, which cp1252 lacks too.
        names = [b"Red?[31m?]0;title?", b"Two?lines?back?tab", b"Del?C1?2J?end", b"Wine???ok",
                 b"Bidi??x??y??z?"]
        self.check("control-characters", listing(
            b"MIDI Input Devices:", *[b"DevID # %d [%s]" % pair for pair in enumerate(names)],
            b"MIDI Output Devices:", b"DevID # 0 [" + names[0] + b"]"))

    def test_listing_survives_a_process_ended_while_unloading(self):
        # The driver ends the process (status 3) after main has returned, before
        # the C run time would flush its buffers on the way out.
        self.check("terminate-at-unload", listing(
            b"MIDI Input Devices:", b"DevID # 0 [Port]", b"DevID # 1 [Port]", b"DevID # 2 [Port]",
            b"MIDI Output Devices:", b"DevID # 0 [Port]", b"DevID # 1 [Port]"), status=3)


class PlantedWinmm(unittest.TestCase):
    """A winmm.dll beside the executable or in the current folder, where Windows
    looks first for an imported winmm, is never loaded: this one would say so on
    stdout. The listing stays that of the test winmm.dll in the system folder,
    whether the system can search its folder alone or, as Windows 7 without
    KB2533623, winmm is loaded by its full path."""

    def test_only_the_system_folders_winmm_is_loaded(self):
        expected = listing(b"MIDI Input Devices:", b"DevID # 0 [size 76]",
                           b"MIDI Output Devices:", b"DevID # 0 [size 84]")
        for build, built in [("the release", options.exe), ("as on Windows 7", options.windows7_exe)]:
            for planted_in in ["program folder", "current folder"]:
                with self.subTest(build=build, planted_in=planted_in):
                    work = fresh_folder("planted")
                    program, current = os.path.join(work, "program"), os.path.join(work, "current")
                    os.makedirs(program)
                    os.makedirs(current)
                    exe = shutil.copy(built, program)
                    shutil.copy(options.planted_winmm,
                                os.path.join(program if planted_in == "program folder" else current,
                                             "winmm.dll"))
                    self.assertEqual(run_zavotrin(exe, scenario="record-size", cwd=current),
                                     (0, expected))


class PlantedDriver(unittest.TestCase):
    """winmm loads its MIDI drivers by name, after the executable has loaded it:
    the process's search must keep them out of the current folder, and where
    the system can search its folder alone, out of the executable's too. The
    test winmm.dll loads a DLL planted beside the executable and one planted
    in the current folder by name, and each by its full path to show it is
    there to be loaded. As on Windows 7 without KB2533623, the one beside the
    executable still loads, as documented: nothing short of the system-folder-
    only search takes the program's folder out."""

    def test_drivers_load_by_name_only_from_where_the_search_allows(self):
        for build, built, run_from, expected in [
                ("the release", options.exe, "program folder", DRIVER_LOADED_BY_PATH_ONLY),
                ("the release", options.exe, "another folder", DRIVER_LOADED_BY_PATH_ONLY),
                ("as on Windows 7", options.windows7_exe, "another folder",
                 drivers_found(beside=True, here=False))]:
            with self.subTest(build=build, run_from=run_from):
                work = fresh_folder("driver")
                program = os.path.join(work, "program")
                current = program if run_from == "program folder" else os.path.join(work, "current")
                exe = plant_driver(program, built, options.test_winmm, current)
                self.assertEqual(run_zavotrin(exe, scenario="find-driver", cwd=current), (0, expected))


class NoWinmm(unittest.TestCase):
    """Where no winmm.dll loads, the lists are empty as without devices, and one
    line on stderr says why: the error's number, and its English words where
    the system has them, which any console can show."""

    def test_empty_lists_and_the_reason_on_stderr(self):
        for build, exe in [("the release", options.exe), ("as on Windows 7", options.windows7_exe)]:
            with self.subTest(build=build):
                stderr_file = os.path.join(fresh_folder("no-winmm"), "stderr")
                self.assertEqual(run_zavotrin(exe, overrides="winmm=d", stderr_file=stderr_file),
                                 (0, listing(b"MIDI Input Devices:", b"MIDI Output Devices:")))
                with open(stderr_file, "rb") as err:
                    # Wine may add lines of its own to the program's stderr.
                    ours = [line for line in err.read().split(b"\n") if line.startswith(b"zavotrin")]
                self.assertEqual(len(ours), 1, ours)
                self.assertRegex(ours[0], rb"^zavotrin: cannot load winmm\.dll from the Windows system"
                                          rb" folder: error [1-9][0-9]*(: [A-Z][ -~]*)?\r$")


def main():
    global options
    parser = argparse.ArgumentParser()
    parser.add_argument("--wine-run", required=True)
    parser.add_argument("--exe", required=True)
    parser.add_argument("--planted-winmm", required=True)
    parser.add_argument("--test-winmm", required=True)
    parser.add_argument("--windows7-exe", required=True)
    parser.add_argument("--work-dir", required=True)
    options, rest = parser.parse_known_args()
    os.makedirs(options.work_dir, exist_ok=True)
    unittest.main(argv=[sys.argv[0], "-v", *rest])


if __name__ == "__main__":
    main()
