# SPDX-FileCopyrightText: 2026 The Zavotrin developers
# SPDX-License-Identifier: MIT

"""What the signing tests share: running scripts/sign-release on a folder with
only the keys a test gives it, and the folder's every file, to compare."""

import argparse
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import unittest

# Every variable sign-release reads a key from; a test names its own.
KEY_VARIABLES = ("ZAVOTRIN_AUTHENTICODE", "ZAVOTRIN_AUTHENTICODE_PKCS11", "ZAVOTRIN_AUTHENTICODE_CERTS",
                 "ZAVOTRIN_AUTHENTICODE_PASSWORD", "ZAVOTRIN_TIMESTAMP_URL", "ZAVOTRIN_SIGNING_KEY")


def sign_release(script, step, folder, **keys):
    """sign-release STEP FOLDER with only the given key variables set."""
    environment = {name: value for name, value in os.environ.items() if name not in KEY_VARIABLES}
    environment.update(keys)
    return subprocess.run([script, step, str(folder)], env=environment, capture_output=True, text=True,
                          stdin=subprocess.DEVNULL)


def contents(folder):
    """Every file below FOLDER (hidden ones too), by its path: its bytes."""
    folder = pathlib.Path(folder)
    return {str(path.relative_to(folder)): path.read_bytes()
            for path in sorted(folder.rglob("*")) if path.is_file()}


def output_of(*command, **options):
    return subprocess.run(command, capture_output=True, text=True, check=True, **options).stdout


class Scratch:
    """A temporary folder, with fresh folders in it on demand."""

    def __init__(self):
        self.temporary = tempfile.TemporaryDirectory(prefix="zavotrin-signing.")
        self.path = pathlib.Path(self.temporary.name)
        self.count = 0

    def folder_with(self, *files):
        """A new folder holding copies of FILES."""
        self.count += 1
        folder = self.path / f"release-{self.count}"
        folder.mkdir()
        for file in files:
            shutil.copy2(file, folder)
        return folder

    def cleanup(self):
        self.temporary.cleanup()


def run_case(case, *arguments):
    """Runs the test CASE with the command line's ARGUMENTS (each required),
    which it reads from options; exits 0 if it passed."""
    parser = argparse.ArgumentParser()
    for argument in arguments:
        parser.add_argument(argument, required=True)
    case.options = parser.parse_args()
    result = unittest.TextTestRunner(verbosity=2).run(unittest.TestLoader().loadTestsFromTestCase(case))
    sys.exit(0 if result.wasSuccessful() else 1)
