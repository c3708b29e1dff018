#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Zavotrin developers
# SPDX-License-Identifier: MIT

"""sign-release with an Authenticode key, over a small unsigned release holding
this build's zip: with a PKCS#12 file and with a PKCS#11 token (SoftHSM2),
each made for the test, the zipped Zavotrin.exe is signed by that key
(osslsigncode verify with its certificate, and not with another), removing
the signature gives back the unsigned executable byte for byte, the zip is
otherwise as it was, and SHA256SUMS and the bill of materials give the signed
zip's checksum. A key that fails leaves the folder as it was; with no key,
nothing changes. Run under strace, with the password in the environment or
in a file and an OpenPGP key whose passphrase a stub pinentry gives, the
password is in no program's arguments or environment but the script's own.
  authenticode_test.py --script release/sign-release --softhsm-module LIBSOFTHSM2 --zip ZIP
                       --linked THIRD-PARTY-JSON"""

import pathlib
import re
import subprocess
import zipfile

from sign_release import (GnuPG, ReleaseChecks, Scratch, contents, listed_in_sums, output_of, run_case,
                          sign_release, unsigned_release)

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


# The password and the passphrase, as no file or name of the test holds them.
PASSWORD = "p12-8c1f0e6d2b"
PASSPHRASE = "openpgp-5a9d3e71"


class Authenticode(ReleaseChecks):
    maxDiff = None

    @classmethod
    def setUpClass(cls):
        cls.scratch = Scratch()
        version = re.match(r"Zavotrin-(.+)-win(32|64)\.zip", pathlib.Path(cls.options.zip).name)[1]
        cls.release = unsigned_release(cls.scratch.path / "unsigned", version, {cls.options.zip: cls.options.linked})
        cls.listed = listed_in_sums(cls.release)
        keys = cls.scratch.path / "keys"
        keys.mkdir()
        cls.certificate = cls.self_signed(keys, "signer")
        cls.other_certificate = cls.self_signed(keys, "other")
        output_of("openssl", "pkcs12", "-export", "-inkey", keys / "signer.key", "-in", cls.certificate,
                  "-out", keys / "signer.p12", "-passout", f"pass:{PASSWORD}")
        cls.softhsm_conf = cls.token_holding(keys / "signer.key", keys)
        cls.unsigned = member(cls.options.zip, "Zavotrin.exe")
        cls.rows = {
            "PKCS#12 file": {"ZAVOTRIN_AUTHENTICODE": str(keys / "signer.p12"),
                             "ZAVOTRIN_AUTHENTICODE_PASSWORD": PASSWORD},
            "PKCS#11 token": {"ZAVOTRIN_AUTHENTICODE_PKCS11": f"{cls.options.softhsm_module} {KEY_URI}",
                              "ZAVOTRIN_AUTHENTICODE_CERTS": str(cls.certificate),
                              "ZAVOTRIN_AUTHENTICODE_PASSWORD": "1234", "SOFTHSM2_CONF": cls.softhsm_conf},
        }

    @classmethod
    def tearDownClass(cls):
        GnuPG.stop_agent()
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
        zip_name = pathlib.Path(self.options.zip).name
        for row, keys in self.rows.items():
            with self.subTest(row):
                folder = self.scratch.copy_of(self.release)
                before = contents(folder)
                run = sign_release(self.options.script, folder, **keys)
                self.assertEqual((run.returncode, run.stderr), (0, ""))
                after = contents(folder)
                self.assertEqual(sorted(after), sorted(before), "the same files, none left beside them")
                changed = {name for name in after if after[name] != before[name]}
                self.assertEqual(changed, {zip_name, "SHA256SUMS", next(n for n in after if n.endswith(".spdx.json"))})
                self.assert_checksums_and_bill_of_materials_of(folder, self.listed)

                zip_path = folder / zip_name
                signed = self.scratch.path / "signed.exe"
                signed.write_bytes(member(zip_path, "Zavotrin.exe"))
                verified = self.verify(signed, self.certificate)
                self.assertEqual(verified.returncode, 0, verified.stdout + verified.stderr)
                self.assertIn("Message digest algorithm  : SHA256", verified.stdout)
                self.assertIn("Timestamp is not available", verified.stdout)
                self.assertNotEqual(self.verify(signed, self.other_certificate).returncode, 0,
                                    "verified against a certificate that did not sign it")

                removed = self.scratch.path / "removed.exe"
                removed.unlink(missing_ok=True)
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
        without_certificates = without(pkcs11, "ZAVOTRIN_AUTHENTICODE_CERTS")
        unsigned = "osslsigncode could not sign"
        password_file = self.scratch.path / "wrong-password"
        password_file.write_text("wrong\n")
        failures = {
            "wrong password": ({**pkcs12, "ZAVOTRIN_AUTHENTICODE_PASSWORD": "wrong"}, unsigned),
            "wrong password in its file": ({**without(pkcs12, "ZAVOTRIN_AUTHENTICODE_PASSWORD"),
                                            "ZAVOTRIN_AUTHENTICODE_PASSWORD_FILE": str(password_file)}, unsigned),
            "password in a file and in the environment": (
                {**pkcs12, "ZAVOTRIN_AUTHENTICODE_PASSWORD_FILE": str(password_file)}, "both set"),
            "wrong PIN": ({**pkcs11, "ZAVOTRIN_AUTHENTICODE_PASSWORD": "4321"}, unsigned),
            "no such key on the token": ({**pkcs11, "ZAVOTRIN_AUTHENTICODE_PKCS11": missing_key}, unsigned),
            "token without certificates": (without_certificates, "ZAVOTRIN_AUTHENTICODE_CERTS"),
            "both kinds of key": ({**pkcs12, **pkcs11}, "both set"),
        }
        for row, (keys, said) in failures.items():
            with self.subTest(row):
                folder = self.scratch.copy_of(self.release)
                before = contents(folder)
                run = sign_release(self.options.script, folder, **keys)
                self.assertNotEqual(run.returncode, 0)
                last_line = run.stderr.splitlines()[-1]
                self.assertTrue(last_line.startswith("sign-release: ") and said in last_line, run.stderr)
                self.assertEqual(contents(folder), before)

    def test_no_key_changes_nothing(self):
        folder = self.scratch.copy_of(self.release)
        before = contents(folder)
        run = sign_release(self.options.script, folder)
        self.assertEqual((run.returncode, run.stdout, run.stderr), (0, "", ""))
        self.assertEqual(contents(folder), before)

    def test_no_program_gets_the_password(self):
        # Every program the signing runs, to the agent gpg starts and the
        # pinentry it asks, with its arguments and environment; the agent
        # stopped at the end, since strace follows it as long as it runs.
        gnupg = GnuPG(self.scratch.path, PASSPHRASE)
        key = gnupg.new_key("Zavotrin test signer <signer@example.org>", PASSPHRASE)
        # A tree that holds the key, as it would: sign-release has nothing to say of it.
        version = re.match(r"Zavotrin-(.+)-win(32|64)\.zip", pathlib.Path(self.options.zip).name)[1]
        release = unsigned_release(self.scratch.path / "keyed", version, {self.options.zip: self.options.linked},
                                   signing_key=GnuPG.public_key(key))
        stop_agent = self.scratch.path / "then-stop-the-agent"
        stop_agent.write_text('#!/bin/sh\n"$@"\nstatus=$?\nunset ZAVOTRIN_AUTHENTICODE_PASSWORD\n'
                              'gpgconf --kill all\nexit $status\n')
        stop_agent.chmod(0o755)
        password_file = self.scratch.path / "password"
        password_file.write_text(PASSWORD + "\n")
        password_file.chmod(0o600)
        pkcs12 = without(self.rows["PKCS#12 file"], "ZAVOTRIN_AUTHENTICODE_PASSWORD")
        rows = {"in the environment": {"ZAVOTRIN_AUTHENTICODE_PASSWORD": PASSWORD},
                "in a file": {"ZAVOTRIN_AUTHENTICODE_PASSWORD_FILE": str(password_file)}}
        for row, password in rows.items():
            with self.subTest(row):
                folder = self.scratch.copy_of(release)
                log = self.scratch.path / f"strace-{len(row)}.log"
                run = sign_release(self.options.script, folder, ZAVOTRIN_SIGNING_KEY=key, **pkcs12, **password,
                                   prefix=("strace", "-f", "-e", "trace=execve", "-v", "-s", "65536",
                                           "-o", str(log), str(stop_agent)))
                self.assertEqual((run.returncode, run.stderr), (0, ""))
                self.assertIn("GETPIN", gnupg.recorded(), "no pinentry was asked: the test shows nothing")
                self.assertTrue((folder / "SHA256SUMS.asc").exists())
                programs = [line for line in log.read_text().splitlines() if " execve(" in line]
                ran = {re.search(r'execve\("([^"]+)"', line)[1] for line in programs}
                self.assertTrue({"/usr/bin/osslsigncode", "/usr/bin/gpg-agent", str(gnupg.pinentry)} <= ran, ran)
                # The test hands the password to the script, and only there.
                handed = [line for line in programs
                          if re.search(rf'execve\("({re.escape(str(stop_agent))}|{re.escape(self.options.script)})"',
                                       line)]
                self.assertEqual(len(handed), 2, handed)
                seen = sorted({re.search(r'execve\("([^"]+)"', line)[1] for line in programs
                               if PASSWORD in line and line not in handed})
                self.assertEqual(seen, [], "programs given the password")


def without(keys, name):
    return {key: value for key, value in keys.items() if key != name}


if __name__ == "__main__":
    run_case(Authenticode, "--script", "--softhsm-module", "--zip", "--linked")
