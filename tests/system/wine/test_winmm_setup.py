"""What the Wine tests that use test_winmm.dll share: Zavotrin.exe with that
library beside it, where Windows looks first (loaded under Wine with the
override winmm=n), and the bytes of a listing as the executable writes it."""

import os
import shutil


def exe_beside_test_winmm(work_dir, exe, test_winmm):
    """Copies exe and test_winmm (as winmm.dll) into a folder of their own under
    work_dir; returns the folder and the copied executable's path."""
    folder = os.path.join(work_dir, "test-winmm")
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    shutil.copy(exe, folder)
    shutil.copy(test_winmm, os.path.join(folder, "winmm.dll"))
    return folder, os.path.join(folder, os.path.basename(exe))


def listing(*lines):
    """The lines as a redirected stdout holds them: each ends in CR LF."""
    return b"".join(line + b"\r\n" for line in lines)
