# SPDX-FileCopyrightText: 2026 The Zavotrin developers
# SPDX-License-Identifier: MIT

"""What the Wine tests that use test_winmm.dll share: that library put in the
prefix's system folder in place of Wine's own winmm.dll (loaded under Wine with
the override winmm=n), drivers planted beside the executable and in the current
folder, and the bytes of a listing as the executable writes it."""

import os
import shutil


def install_test_winmm(system_folder, test_winmm):
    """Puts test_winmm into system_folder (system32, or syswow64 for 32-bit
    programs in a 64-bit prefix) as winmm.dll, where Zavotrin.exe takes winmm from."""
    shutil.copy(test_winmm, os.path.join(system_folder, "winmm.dll"))


def listing(*lines):
    """The lines as a redirected stdout holds them: each ends in CR LF."""
    return b"".join(line + b"\r\n" for line in lines)


# The drivers test_winmm.dll's scenario find-driver loads (see test_winmm.c):
# the one beside the executable answers for its input, the one in the current
# folder for its output.
DRIVER_BESIDE = "zavotrin_test_driver.dll"
DRIVER_HERE = "zavotrin_current_driver.dll"


def plant_driver(folder, exe, test_winmm, current=None):
    """Makes folder afresh with a copy of exe and, beside it, test_winmm as a
    driver; plants another in the folder current (folder itself if None), from
    which the test then runs it. Returns the copy's path."""
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    shutil.copy(test_winmm, os.path.join(folder, DRIVER_BESIDE))
    os.makedirs(current or folder, exist_ok=True)
    shutil.copy(test_winmm, os.path.join(current or folder, DRIVER_HERE))
    return shutil.copy(exe, folder)


def drivers_found(beside, here):
    """What find-driver lists: whether the driver beside the executable
    (beside) and the one in the current folder (here) load by name, each
    loading by its full path."""
    def line(by_name):
        return b"DevID # 0 [by name %s, by path yes]" % (b"yes" if by_name else b"no")
    return listing(b"MIDI Input Devices:", line(beside), b"MIDI Output Devices:", line(here))


# Where every DLL is searched for in the system folder only.
DRIVER_LOADED_BY_PATH_ONLY = drivers_found(beside=False, here=False)
