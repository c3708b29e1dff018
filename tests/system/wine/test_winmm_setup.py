"""What the Wine tests that use test_winmm.dll share: that library put in the
prefix's system folder in place of Wine's own winmm.dll (loaded under Wine with
the override winmm=n), and the bytes of a listing as the executable writes it."""

import os
import shutil


def install_test_winmm(system_folder, test_winmm):
    """Puts test_winmm into system_folder (system32, or syswow64 for 32-bit
    programs in a 64-bit prefix) as winmm.dll, where Zavotrin.exe takes winmm from."""
    shutil.copy(test_winmm, os.path.join(system_folder, "winmm.dll"))


def listing(*lines):
    """The lines as a redirected stdout holds them: each ends in CR LF."""
    return b"".join(line + b"\r\n" for line in lines)
