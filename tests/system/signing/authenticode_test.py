#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Zavotrin developers
# SPDX-License-Identifier: MIT

"""sign-release artifacts with an Authenticode key, on a copy of this build's
zip: with a PKCS#12 file and with a PKCS#11 token (SoftHSM2), each made for the
test, the zipped Zavotrin.exe is signed by that key (osslsigncode verify with
its certificate, and not with another), removing the signature gives back the
unsigned executable byte for byte, and the zip is otherwise as it was. A key
that fails leaves the folder as it was; with no key, nothing changes.
  authenticode_test.py --script scripts/sign-release --softhsm-module LIBSOFTHSM2 --zip ZIP"""

import pathlib
import subprocess
import unittest
import zipfile

from sign_release import Scratch, contents, output_of, run_case, sign_release

KEY_URI = "pkcs11:token=zavotrin-test;object=authenticode;type=private"


def entries(zip_path):
    """The zip's entries in order, each as what its header records."""
    with zipfile.ZipFile(zip_path) as archive:
        return [(info.filename, info.date_time, info.compress_type, info.external_attr, info.create_system,
                 info.create_version, info.extract_version, info.flag_bits, info.extra, info.comment)
                for info in archive.infolist()]


def member(zip_path, name):
    with zipfile.ZipFile(zip_path) as archive:
        return archive.read(name)


class Authenticode(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = Scratch()
        keys = cls.scratch.path / "keys"
        keys.mkdir()
        cls.certificate = cls.self_signed(keys, "signer")
        cls.other_certificate = cls.self_signed(keys, "other")
        output_of("openssl", "pkcs12", "-export", "-inkey", keys / "signer.key", "-in", cls.certificate,
                  "-out", keys / "signer.p12", "-passout", "pass:p12 secret")
        cls.softhsm_conf = cls.token_holding(keys / "signer.key", keys)
        cls.unsigned = member(cls.options.zip, "Zavotrin.exe")
        cls.rows = {
            "PKCS#12 file": {"ZAVOTRIN_AUTHENTICODE": str(keys / "signer.p12"),
                             "ZAVOTRIN_AUTHENTICODE_PASSWORD": "p12 secret"},
            "PKCS#11 token": {"ZAVOTRIN_AUTHENTICODE_PKCS11": f"{cls.options.softhsm_module} {KEY_URI}",
                              "ZAVOTRIN_AUTHENTICODE_CERTS": str(cls.certificate),
                              "ZAVOTRIN_AUTHENTICODE_PASSWORD": "1234", "SOFTHSM2_CONF": cls.softhsm_conf},
        }

    @classmethod
    def tearDownClass(cls):
        cls.scratch.cleanup()

    @staticmethod
    def self_signed(folder, name):
        """A self-signed code-signing certificate and its key, NAME.pem and NAME.key."""
        output_of("openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                  "-subj", f"/CN=Zavotrin test {name}", "-addext", "extendedKeyUsage=codeSigning",
                  "-keyout", folder / f"{name}.key", "-out", folder / f"{name}.pem")
        return folder / f"{name}.pem"

    @staticmethod
    def token_holding(key, folder):
        """A SoftHSM2 token in FOLDER holding KEY; the SOFTHSM2_CONF that finds it."""
        (folder / "tokens").mkdir()
        conf = folder / "softhsm2.conf"
        conf.write_text(f"directories.tokendir = {folder / 'tokens'}\nobjectstore.backend = file\n")
        environment = {"SOFTHSM2_CONF": str(conf), "PATH": "/usr/bin:/bin"}
        output_of("softhsm2-util", "--init-token", "--free", "--label", "zavotrin-test",
                  "--so-pin", "0000", "--pin", "1234", env=environment)
        output_of("softhsm2-util", "--import", key, "--token", "zavotrin-test", "--label", "authenticode",
                  "--id", "01", "--pin", "1234", env=environment)
        return str(conf)

    def verify(self, executable, certificate):
        return subprocess.run(["osslsigncode", "verify", "-CAfile", certificate, "-in", executable],
                              capture_output=True, text=True)

    def test_signed_in_place_and_gives_back_the_unsigned_executable(self):
        for row, keys in self.rows.items():
            with self.subTest(row):
                folder = self.scratch.folder_with(self.options.zip)
                zip_path = folder / pathlib.Path(self.options.zip).name
                run = sign_release(self.options.script, "artifacts", folder, **keys)
                self.assertEqual((run.returncode, run.stderr), (0, ""))
                self.assertEqual(sorted(contents(folder)), [zip_path.name], "nothing left beside the zip")

                signed = folder / "Zavotrin.exe"
                signed.write_bytes(member(zip_path, "Zavotrin.exe"))
                verified = self.verify(signed, self.certificate)
                self.assertEqual(verified.returncode, 0, verified.stdout + verified.stderr)
                self.assertIn("Message digest algorithm  : SHA256", verified.stdout)
                self.assertIn("Timestamp is not available", verified.stdout)
                self.assertNotEqual(self.verify(signed, self.other_certificate).returncode, 0,
                                    "verified against a certificate that did not sign it")

                removed = folder / "removed.exe"
                output_of("osslsigncode", "remove-signature", "-in", signed, "-out", removed)
                self.assertTrue(removed.read_bytes() == self.unsigned,
                                "remove-signature does not give back the unsigned executable")

                # Every entry's header as it was, in the same order; the other
                # entries' bytes too.
                self.assertEqual(entries(zip_path), entries(self.options.zip))
                for name, *_ in entries(self.options.zip):
                    if name != "Zavotrin.exe":
                        self.assertEqual(member(zip_path, name), member(self.options.zip, name), name)

    def test_a_failing_key_leaves_the_folder_as_it_was(self):
        pkcs12, pkcs11 = self.rows["PKCS#12 file"], self.rows["PKCS#11 token"]
        missing_key = f"{self.options.softhsm_module} pkcs11:token=zavotrin-test;object=none;type=private"
        without_certificates = {k: v for k, v in pkcs11.items() if k != "ZAVOTRIN_AUTHENTICODE_CERTS"}
        unsigned = "osslsigncode could not sign"
        failures = {
            "wrong password": ({**pkcs12, "ZAVOTRIN_AUTHENTICODE_PASSWORD": "wrong"}, unsigned),
            "wrong PIN": ({**pkcs11, "ZAVOTRIN_AUTHENTICODE_PASSWORD": "4321"}, unsigned),
            "no such key on the token": ({**pkcs11, "ZAVOTRIN_AUTHENTICODE_PKCS11": missing_key}, unsigned),
            "token without certificates": (without_certificates, "ZAVOTRIN_AUTHENTICODE_CERTS"),
            "both kinds of key": ({**pkcs12, **pkcs11}, "both set"),
        }
        for row, (keys, said) in failures.items():
            with self.subTest(row):
                folder = self.scratch.folder_with(self.options.zip)
                before = contents(folder)
                run = sign_release(self.options.script, "artifacts", folder, **keys)
                self.assertNotEqual(run.returncode, 0)
                last_line = run.stderr.splitlines()[-1]
                self.assertTrue(last_line.startswith("sign-release: ") and said in last_line, run.stderr)
                self.assertEqual(contents(folder), before)

    def test_no_key_changes_nothing(self):
        folder = self.scratch.folder_with(self.options.zip)
        (folder / "SHA256SUMS").write_text("checksums\n")
        before = contents(folder)
        for step in ("artifacts", "checksums"):
            with self.subTest(step):
                run = sign_release(self.options.script, step, folder)
                self.assertEqual((run.returncode, run.stdout, run.stderr), (0, "", ""))
                self.assertEqual(contents(folder), before)


if __name__ == "__main__":
    run_case(Authenticode, "--script", "--softhsm-module", "--zip")
