# SPDX-FileCopyrightText: 2026 The Zavotrin developers
# SPDX-License-Identifier: MIT

"""The check of the listing that the autopkgtest midi-through-and-audio-group
makes of the installed program's output (debian/tests/midi-through-listing.awk),
over listings written out for each case, with mawk (Debian's awk) and gawk
alike, since the test runs on whichever awk its testbed has."""

import argparse
import pathlib
import shutil
import subprocess
import sys
import tempfile
import unittest

AWKS = ["mawk", "gawk"]
PORT = "Midi Through Port-0"
INPUTS, OUTPUTS = "MIDI Input Devices:", "MIDI Output Devices:"

# name: (the listing's lines, whether the check passes)
CASES = {
    "the port among the inputs and the outputs": (
        [INPUTS, "DevID # 0 [Midi Through Port-0]", "DevID # 1 [USB Keyboard]",
         OUTPUTS, "DevID # 0 [USB Keyboard]", "DevID #10 [Midi Through Port-0]"], True),
    "a line of garbage after both": (
        [INPUTS, "DevID # 0 [Midi Through Port-0]", OUTPUTS, "DevID # 0 [Midi Through Port-0]",
         "Segmentation fault"], False),
    "a line of garbage between them": (
        [INPUTS, "DevID # 0 [Midi Through Port-0]", "", OUTPUTS, "DevID # 0 [Midi Through Port-0]"], False),
    "the outputs' heading twice": (
        [INPUTS, "DevID # 0 [Midi Through Port-0]", OUTPUTS, "DevID # 0 [Midi Through Port-0]", OUTPUTS],
        False),
    "another first line": (
        ["MIDI Devices:", INPUTS, "DevID # 0 [Midi Through Port-0]", OUTPUTS,
         "DevID # 0 [Midi Through Port-0]"], False),
    "the port among the outputs only": (
        [INPUTS, "DevID # 0 [USB Keyboard]", OUTPUTS, "DevID # 0 [Midi Through Port-0]"], False),
    "the port among the inputs only": (
        [INPUTS, "DevID # 0 [Midi Through Port-0]", OUTPUTS, "DevID # 0 [USB Keyboard]"], False),
    "no outputs' heading": ([INPUTS, "DevID # 0 [Midi Through Port-0]", "DevID # 1 [Midi Through Port-0]"],
                            False),
    "a name that only begins with the port's": (
        [INPUTS, "DevID # 0 [Midi Through Port-0 (2)]", OUTPUTS, "DevID # 0 [Midi Through Port-0 (2)]"], False),
    "the headings alone": ([INPUTS, OUTPUTS], False),
    "nothing": ([], False),
}


class MidiThroughListing(unittest.TestCase):
    program = None

    def test_cases(self):
        with tempfile.TemporaryDirectory() as temporary:
            for awk in AWKS:
                self.assertIsNotNone(shutil.which(awk), f"no {awk} here (scripts/install-deps test)")
                for number, (name, (lines, passes)) in enumerate(CASES.items()):
                    with self.subTest(f"{name}, {awk}"):
                        listing = pathlib.Path(temporary) / str(number)
                        listing.write_text("".join(line + "\n" for line in lines))
                        result = subprocess.run([awk, "-v", f"port={PORT}", "-f", self.program, str(listing)],
                                                capture_output=True, text=True)
                        self.assertEqual(result.stderr, "")
                        self.assertEqual(result.returncode, 0 if passes else 1, listing.read_text())


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    arguments, rest = parser.parse_known_args()
    MidiThroughListing.program = arguments.program
    unittest.main(argv=[sys.argv[0], *rest])
