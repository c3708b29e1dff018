#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Zavotrin developers
# SPDX-License-Identifier: MIT

"""Reads back what Zavotrin.exe carries for Windows: its version record, its
manifest, its subsystem and the DLLs it needs."""

import argparse
import sys
import unittest
import xml.etree.ElementTree as ElementTree

import pefile

options = None

MANIFEST = 24  # RT_MANIFEST


class Resources(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.pe = pefile.PE(options.exe)

    def test_fixed_version_fields(self):
        fixed = self.pe.VS_FIXEDFILEINFO[0]
        a, b, c, d = (int(part) for part in options.version.split("."))
        self.assertEqual((fixed.FileVersionMS, fixed.FileVersionLS), (a << 16 | b, c << 16 | d))
        self.assertEqual((fixed.ProductVersionMS, fixed.ProductVersionLS), (a << 16 | b, c << 16 | d))
        self.assertEqual((fixed.FileFlagsMask, fixed.FileFlags), (0x3F, 0))
        self.assertEqual((fixed.FileOS, fixed.FileType, fixed.FileSubtype), (0x40004, 1, 0))
        self.assertEqual((fixed.FileDateMS, fixed.FileDateLS), (0, 0))

    def test_string_table_and_translation(self):
        string_tables, translations = [], []
        for info in self.pe.FileInfo[0]:
            if info.Key == b"StringFileInfo":
                string_tables += info.StringTable
            elif info.Key == b"VarFileInfo":
                translations += [var.entry for var in info.Var]
        self.assertEqual([table.LangID for table in string_tables], [b"040004b0"])
        version = options.version.encode()
        self.assertEqual(list(string_tables[0].entries.items()), [
            (b"CompanyName", b"The Zavotrin developers"),
            (b"FileDescription", b"List the MIDI devices on your computer"),
            (b"FileVersion", version),
            (b"InternalName", b"Zavotrin.exe"),
            (b"LegalCopyright", b"Copyright (C) 2026 The Zavotrin developers"),
            (b"OriginalFilename", b"Zavotrin.exe"),
            (b"ProductName", b"Zavotrin"),
            (b"ProductVersion", version),
        ])
        self.assertEqual(translations, [{b"Translation": "0x0400 0x04b0"}])

    def test_manifest_is_resource_1_and_asks_for_nothing_more(self):
        manifests = [entry for entry in self.pe.DIRECTORY_ENTRY_RESOURCE.entries
                     if entry.id == MANIFEST]
        self.assertEqual(len(manifests), 1)
        self.assertEqual([entry.id for entry in manifests[0].directory.entries], [1])
        data = manifests[0].directory.entries[0].directory.entries[0].data.struct
        text = self.pe.get_data(data.OffsetToData, data.Size)
        root = ElementTree.fromstring(text)
        level = root.find(".//{urn:schemas-microsoft-com:asm.v3}requestedExecutionLevel")
        self.assertEqual((level.get("level"), level.get("uiAccess")), ("asInvoker", "false"))
        dpi = root.find(".//{http://schemas.microsoft.com/SMI/2005/WindowsSettings}dpiAware")
        self.assertEqual(dpi.text, "true")

    def test_console_program_needing_only_system_dlls(self):
        self.assertEqual(self.pe.OPTIONAL_HEADER.Subsystem, pefile.SUBSYSTEM_TYPE["IMAGE_SUBSYSTEM_WINDOWS_CUI"])
        imported = sorted(entry.dll.decode().upper() for entry in self.pe.DIRECTORY_ENTRY_IMPORT)
        # winmm is not among them: the Windows layer loads it from the system folder.
        self.assertEqual(imported, ["ADVAPI32.DLL", "KERNEL32.DLL", "MSVCRT.DLL"])


def main():
    global options
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True)
    parser.add_argument("--version", required=True)
    options, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], "-v", *rest])


if __name__ == "__main__":
    main()
