# SPDX-FileCopyrightText: 2026 The Zavotrin developers
# SPDX-License-Identifier: MIT

"""What the Wine tests that use test_winmm.dll share: that library put in the
prefix's system folder in place of Wine's own winmm.dll (loaded under Wine with
the override winmm=n), a driver planted beside the executable, and the bytes of
a listing as the executable writes it."""

import os
import shutil


def install_test_winmm(system_folder, test_winmm):
    """Puts test_winmm into system_folder (system32, or syswow64 for 32-bit
    programs in a 64-bit prefix) as winmm.dll, where Zavotrin.exe takes winmm from."""
    shutil.copy(test_winmm, os.path.join(system_folder, "winmm.dll"))


def listing(*lines):
    """The lines as a redirected stdout holds them: each ends in CR LF."""
    return b"".join(line + b"\r\n" for line in lines)


# The driver test_winmm.dll's scenario find-driver loads (see test_winmm.c).
PLANTED_DRIVER = "zavotrin_test_driver.dll"


def plant_driver(folder, exe, test_winmm):
    """Makes folder afresh with a copy of exe and, beside it, test_winmm as the
    driver; returns the copy's path."""
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    shutil.copy(test_winmm, os.path.join(folder, PLANTED_DRIVER))
    return shutil.copy(exe, folder)


# What find-driver lists where every DLL is searched for in the system folder only.
DRIVER_LOADED_BY_PATH_ONLY = listing(
    b"MIDI Input Devices:", b"DevID # 0 [by name no, by path yes]",
    b"MIDI Output Devices:", b"DevID # 0 [by name no, by path yes]")
