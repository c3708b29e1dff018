# SPDX-FileCopyrightText: 2026 The Zavotrin developers
# SPDX-License-Identifier: MIT

"""The URL check of a published release (release/check-release-urls), against
a HTTPS server on the loopback address, with a certificate of the test's own
CA, that serves a small release made for it (release/manifests with the
loopback server as the home, its LATEST written by release/latest-version):
the folder as released, then one zip or page changed or gone, LATEST gone or
naming another version, the placeholder home, and no CA to trust the server
with."""

import argparse
import functools
import hashlib
import http.server
import os
import pathlib
import re
import shutil
import ssl
import subprocess
import sys
import tempfile
import threading
import unittest
import zipfile

import yaml

VERSION = "1.0.0.1"
ZIPS = [f"Zavotrin-{VERSION}-win64.zip", f"Zavotrin-{VERSION}-win32.zip"]
PLACEHOLDER = {"ZAVOTRIN_HOMEPAGE": "https://zavotrin.invalid/",
               "ZAVOTRIN_RELEASES": "https://zavotrin.invalid/releases/VERSION/"}
NOT_PUBLISHED = r"is a placeholder \(\.invalid\): the release was made before the project had a public home$"


def write_zip(path, executable):
    with zipfile.ZipFile(path, "w") as archive:
        archive.writestr(zipfile.ZipInfo("Zavotrin.exe", (2026, 1, 1, 0, 0, 0)), executable)


def other_win32_zip(release, root):
    write_zip(root / "releases" / VERSION / ZIPS[1], b"MZ another build")


def stale_hash(release, root):
    """The manifests of the zips before they were signed: winget would refuse
    them, though DIR's files and the server's are the same."""
    installer = next(release.glob("winget/manifests/z/Zavotrin/Zavotrin/*/Zavotrin.Zavotrin.installer.yaml"))
    digest = hashlib.sha256((release / ZIPS[0]).read_bytes()).hexdigest()
    text = installer.read_text()
    assert re.search(digest, text, re.IGNORECASE), "the installer manifest has no hash of the win64 zip"
    installer.write_text(re.sub(digest, "0" * 64, text, flags=re.IGNORECASE))


def no_license(release, root):
    (root / "LICENSE").unlink()


def no_latest(release, root):
    (root / "releases/LATEST").unlink()


def other_latest(release, root):
    (root / "releases/LATEST").write_text("1.0.0.2\n")


# name: (the home the manifests are written for, None for the test's server;
# what is changed in the release folder and on the server; whether the check
# is given the test's CA; its exit status; the lines that fail, as patterns
# of a line, with {releases} the release's folder on the server, {license}
# the LicenseUrl, {latest} the releases' LATEST; whether the server is asked
# anything at all)
CASES = {
    "as released": (None, None, True, 0, [], True),
    "one zip differs on the server": (
        None, other_win32_zip, True, 1,
        [r"FAIL {releases}" + re.escape(ZIPS[1]) + ": the bytes differ from DIR's " + re.escape(ZIPS[1]) + "(;|$)"],
        True),
    "the manifests' hash is not the zip's": (
        None, stale_hash, True, 1,
        [r"FAIL {releases}" + re.escape(ZIPS[0]) + ": winget's .* InstallerSha256 is not their SHA-256$"], True),
    "a page that is not there": (None, no_license, True, 1, [r"FAIL {license}: HTTP 404 "], True),
    "no LATEST": (None, no_latest, True, 1, [r"FAIL {latest}: HTTP 404 "], True),
    "LATEST naming another version": (
        None, other_latest, True, 1,
        [r"FAIL {latest}: Scoop's checkver finds 1\.0\.0\.2 there, not the release's 1\.0\.0\.1$"], True),
    "the placeholder home": (PLACEHOLDER, None, True, 1, [r"FAIL https://zavotrin\.invalid/\S* " + NOT_PUBLISHED],
                             False),
    # Nothing is fetched, not even the zips on a real server.
    "the placeholder home page": (
        {"ZAVOTRIN_HOMEPAGE": PLACEHOLDER["ZAVOTRIN_HOMEPAGE"]}, None, True, 1,
        [r"FAIL https://zavotrin\.invalid/\S* " + NOT_PUBLISHED], False),
    "no CA for the server's certificate": (
        None, None, False, 1,
        [r"FAIL https://127\.0\.0\.1:\d+/\S*: the server's certificate is not trusted \(.*\);"
         r" --ca-file names a CA to trust$"], False),
}


class Handler(http.server.SimpleHTTPRequestHandler):
    requests = []

    def log_message(self, *arguments):
        Handler.requests.append(self.path)


class ReleaseUrls(unittest.TestCase):
    script = None
    manifests = None
    latest_version = None

    @classmethod
    def setUpClass(cls):
        cls.temporary = tempfile.TemporaryDirectory()
        cls.folder = pathlib.Path(cls.temporary.name)
        cls.ca = cls.certificates(cls.folder / "tls")
        cls.root = cls.folder / "www"
        cls.root.mkdir()
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cls.folder / "tls/server.pem", cls.folder / "tls/server.key")
        cls.server = http.server.ThreadingHTTPServer(
            ("127.0.0.1", 0), functools.partial(Handler, directory=str(cls.root)))
        cls.server.socket = context.wrap_socket(cls.server.socket, server_side=True)
        cls.base = f"https://127.0.0.1:{cls.server.server_address[1]}/"
        cls.thread = threading.Thread(target=cls.server.serve_forever)
        cls.thread.start()

    @classmethod
    def tearDownClass(cls):
        cls.server.shutdown()
        cls.thread.join()
        cls.server.server_close()
        cls.temporary.cleanup()

    @staticmethod
    def certificates(folder):
        """A CA, and a certificate it signed for 127.0.0.1: the CA's file."""
        folder.mkdir()
        key = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]

        def openssl(*arguments):
            subprocess.run(["openssl", *arguments], cwd=folder, check=True, capture_output=True)

        openssl("req", "-x509", *key, "-keyout", "ca.key", "-out", "ca.pem", "-days", "2",
                "-subj", "/CN=Zavotrin test CA", "-addext", "basicConstraints=critical,CA:TRUE",
                "-addext", "keyUsage=critical,keyCertSign,cRLSign")
        openssl("req", *key, "-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=127.0.0.1")
        (folder / "server.ext").write_text(
            "subjectAltName=IP:127.0.0.1\nbasicConstraints=critical,CA:FALSE\n"
            "keyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\n"
            "subjectKeyIdentifier=hash\nauthorityKeyIdentifier=keyid\n")
        openssl("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
                "-out", "server.pem", "-days", "2", "-extfile", "server.ext")
        return folder / "ca.pem"

    def release(self, folder, home):
        """A release of two zips in FOLDER, its manifests written for HOME."""
        folder.mkdir()
        for name in ZIPS:
            write_zip(folder / name, b"MZ " + name.encode())
        with open(folder / "SHA256SUMS", "w") as sums:
            for name in ZIPS:
                sums.write(f"{hashlib.sha256((folder / name).read_bytes()).hexdigest()}  {name}\n")
        env = dict(os.environ, ZAVOTRIN_HOMEPAGE=self.base, ZAVOTRIN_RELEASES=self.base + "releases/VERSION/")
        env.update(home or {})
        subprocess.run([self.manifests, str(folder)], env=env, check=True)

    def serve(self, release):
        """The server's tree: the home page and LICENSE at /, and RELEASE
        published as releases/VERSION/, the newest in releases/LATEST."""
        shutil.rmtree(self.root)
        shutil.copytree(release, self.root / "releases" / VERSION)
        subprocess.run([self.latest_version, self.root / "releases", VERSION], check=True, capture_output=True)
        (self.root / "index.html").write_text("<!DOCTYPE html><title>Zavotrin</title>\n")
        (self.root / "LICENSE").write_text("MIT License\n")

    def test_cases(self):
        # The system's certificates only, whatever this machine's
        # environment adds.
        env = {name: value for name, value in os.environ.items() if not name.startswith("SSL_CERT_")}
        for number, (name, (home, change, trust, status, failures, asked)) in enumerate(CASES.items()):
            with self.subTest(name):
                release = self.folder / str(number)
                self.release(release, home)
                self.serve(release)
                if change:
                    change(release, self.root)
                locale = next(release.glob("winget/manifests/z/Zavotrin/Zavotrin/*/Zavotrin.Zavotrin.locale.en-US.yaml"))
                locale_license = yaml.safe_load(locale.read_text())["LicenseUrl"]
                values = {"releases": re.escape(f"{self.base}releases/{VERSION}/"),
                          "license": re.escape(locale_license), "latest": re.escape(f"{self.base}releases/LATEST")}
                asked_before = len(Handler.requests)
                result = subprocess.run(
                    [self.script, *(["--ca-file", str(self.ca)] if trust else []), str(release)],
                    env=env, capture_output=True, text=True, timeout=600)
                output = result.stdout + result.stderr
                self.assertEqual(result.returncode, status, output)
                lines = result.stdout.splitlines()
                patterns = [re.compile(failure.format(**values)) for failure in failures]
                for pattern in patterns:
                    self.assertTrue(any(pattern.match(line) for line in lines), f"{pattern.pattern}\n{output}")
                # Every other line is a URL that was found as it should be.
                others = [line for line in lines if not any(pattern.match(line) for pattern in patterns)]
                self.assertTrue(all(line.startswith("ok   https://") for line in others), output)
                self.assertEqual(len(Handler.requests) > asked_before, asked, Handler.requests[asked_before:])
                if not failures:
                    # The zips, the licence, the home page and LATEST, each
                    # once.
                    self.assertEqual(len(lines), len(set(lines)), output)
                    checked = {line.split()[1].rstrip(":") for line in lines}
                    self.assertLessEqual({f"{self.base}releases/{VERSION}/{name}" for name in ZIPS}
                                         | {self.base, f"{self.base}releases/LATEST", locale_license}, checked)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--script", required=True)
    parser.add_argument("--manifests", required=True)
    parser.add_argument("--latest-version", required=True)
    arguments, rest = parser.parse_known_args()
    ReleaseUrls.script = arguments.script
    ReleaseUrls.manifests = arguments.manifests
    ReleaseUrls.latest_version = arguments.latest_version
    unittest.main(argv=[sys.argv[0], *rest])
