# SPDX-FileCopyrightText: 2026 The Zavotrin developers
# SPDX-License-Identifier: MIT

"""The mirror the release's clean builds fetch from (release/debian-mirror),
over apt folders made for each case: a source counts only when apt's copy of
its Release file says Origin: Debian and the label of Debian's archive or of
its security updates, whatever comes before it, and nothing of this machine's
apt is read."""

import argparse
import os
import pathlib
import subprocess
import sys
import tempfile
import unittest

DEFAULT = ["http://deb.debian.org/debian", "http://deb.debian.org/debian-security"]


# The architecture of every list of packages below: the folder's own dpkg
# says it, none of this machine's.
ARCHITECTURE = "s390x"


def release(origin, label=None):
    """A clear-signed Release file as apt keeps it, of ORIGIN."""
    return ("-----BEGIN PGP SIGNED MESSAGE-----\nHash: SHA512\n\n"
            f"Origin: {origin}\nLabel: {label or origin}\nSuite: stable\nCodename: bookworm\n"
            "-----BEGIN PGP SIGNATURE-----\n\niQIzBAEBCgAdFiEE\n-----END PGP SIGNATURE-----\n")


DEBIAN_SOURCES = """Types: deb
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
"""

DEBIAN_LISTS = {
    "deb.debian.org_debian_dists_bookworm_InRelease": release("Debian"),
    "deb.debian.org_debian_dists_bookworm-updates_InRelease": release("Debian"),
    "deb.debian.org_debian-security_dists_bookworm-security_InRelease": release("Debian", "Debian-Security"),
}

# name: (files under etc/apt, the Release files in var/lib/apt/lists, the two
# lines printed)
CASES = {
    # A one-line .list, read before the deb822 .sources, of another origin.
    "a third-party .list first": (
        {"sources.list.d/brave-browser-release.list":
             "deb [arch=amd64 signed-by=/usr/share/keyrings/brave-browser-archive-keyring.gpg] https://brave-browser-apt-release.s3.brave.com/ stable main\n",
         "sources.list.d/debian.sources": DEBIAN_SOURCES},
        {"brave-browser-apt-release.s3.brave.com_dists_stable_InRelease": release("Brave Software"), **DEBIAN_LISTS},
        DEFAULT),
    "Ubuntu's archive": (
        {"sources.list": "deb http://archive.ubuntu.com/ubuntu noble main restricted\n"
                         "deb http://security.ubuntu.com/ubuntu noble-security main\n"},
        {"archive.ubuntu.com_ubuntu_dists_noble_InRelease": release("Ubuntu"),
         "security.ubuntu.com_ubuntu_dists_noble-security_InRelease": release("Ubuntu")},
        DEFAULT),
    # An installation disc left active, then a local mirror through a caching
    # proxy on another port, with options, and deb-src lines that do not count.
    "an active cdrom line, then a local mirror": (
        {"sources.list":
             "deb cdrom:[Debian GNU/Linux 12.5.0 _Bookworm_ - Official amd64 DVD Binary-1 with firmware]/ bookworm main\n"
             "# deb http://ignored.example/debian bookworm main\n"
             "deb-src http://src.example/debian bookworm main\n"
             f"deb [ arch={ARCHITECTURE} ] http://mirror.local:3142/debian/ bookworm main\n"
             "deb http://mirror.local:3142/debian-security bookworm-security main\n"},
        {"src.example_debian_dists_bookworm_Release": release("Debian"),
         "mirror.local:3142_debian_dists_bookworm_InRelease": release("Debian"),
         "mirror.local:3142_debian-security_dists_bookworm-security_Release": release("Debian", "Debian-Security")},
        ["http://mirror.local:3142/debian", "http://mirror.local:3142/debian-security"]),
    # deb822: stanzas turned off, one of deb-src only, then a value on
    # several lines; the second URI is the one apt has a Release file of.
    "deb822 sources": (
        {"sources.list.d/a.sources":
             "Types: deb\nURIs: http://off.example/debian\nSuites: bookworm\nComponents: main\nEnabled: no\n\n"
             "Types: deb\nURIs: http://off.example/debian2\nSuites: bookworm\nComponents: main\nEnabled: off\n\n"
             "Types: deb-src\nURIs: http://src.example/debian\nSuites: bookworm\nComponents: main\n\n"
             "Types: deb deb-src\nURIs: http://unfetched.example/debian\n http://proxy.example/debian_archive\n"
             "Suites: trixie\nComponents: main\n"},
        {"off.example_debian_dists_bookworm_InRelease": release("Debian"),
         "off.example_debian2_dists_bookworm_InRelease": release("Debian"),
         "src.example_debian_dists_bookworm_InRelease": release("Debian"),
         "proxy.example_debian%5farchive_dists_trixie_InRelease": release("Debian")},
        ["http://proxy.example/debian_archive", DEFAULT[1]]),
    # Addresses with characters that apt quotes in the names of its lists,
    # before Debian's own.
    "quoted addresses": (
        {"sources.list": "deb http://mirror.example/deb=ian bookworm main\n",
         "sources.list.d/cache.sources":
             "Types: deb\nURIs: http://cache.example/security&{only}!/\nSuites: bookworm-security\nComponents: main\n",
         "sources.list.d/debian.sources": DEBIAN_SOURCES},
        {"mirror.example_deb%3dian_dists_bookworm_InRelease": release("Debian"),
         "cache.example_security%26%7bonly%7d%21_dists_bookworm-security_InRelease": release("Debian", "Debian-Security"),
         **DEBIAN_LISTS},
        ["http://mirror.example/deb=ian", "http://cache.example/security&{only}!"]),
    # Debian 13's deb822 files: the debug archive's, whose Release file says
    # Origin: Debian too, sorts before the archive's own; backports' has an
    # origin and a label of its own.
    "Debian 13's debug archive first": (
        {"sources.list.d/debian-backports.sources":
             "Types: deb\nURIs: http://mirror.example/debian\nSuites: trixie-backports\nComponents: main\n",
         "sources.list.d/debian-debug.sources":
             "Types: deb\nURIs: http://mirror.example/debian-debug\n"
             "Suites: trixie-debug trixie-proposed-updates-debug\nComponents: main\n",
         "sources.list.d/debian.sources":
             "Types: deb\nURIs: http://mirror.example/debian\nSuites: trixie trixie-updates\nComponents: main\n\n"
             "Types: deb\nURIs: http://mirror.example/debian-security\nSuites: trixie-security\nComponents: main\n"},
        {"mirror.example_debian_dists_trixie-backports_InRelease": release("Debian Backports"),
         "mirror.example_debian-debug_dists_trixie-debug_InRelease": release("Debian", "Debian debug"),
         "mirror.example_debian-debug_dists_trixie-proposed-updates-debug_InRelease": release("Debian", "Debian debug"),
         "mirror.example_debian_dists_trixie_InRelease": release("Debian"),
         "mirror.example_debian_dists_trixie-updates_InRelease": release("Debian"),
         "mirror.example_debian-security_dists_trixie-security_InRelease": release("Debian", "Debian-Security")},
        ["http://mirror.example/debian", "http://mirror.example/debian-security"]),
    # Sources apt has never fetched say nothing of their origin.
    "nothing fetched": ({"sources.list.d/debian.sources": DEBIAN_SOURCES}, {}, DEFAULT),
    "no sources": ({}, {}, DEFAULT),
    "Debian's own": ({"sources.list.d/debian.sources": DEBIAN_SOURCES}, DEBIAN_LISTS, DEFAULT),
}


class DebianMirror(unittest.TestCase):
    script = None

    def run_script(self, cases_root, environment=None):
        env = {name: value for name, value in os.environ.items() if not name.startswith("ZAVOTRIN_DEBIAN_")}
        env.update(environment or {})
        result = subprocess.run([self.script, "--root", str(cases_root)], env=env, capture_output=True,
                                text=True)
        self.assertEqual(result.returncode, 0, result.stderr)
        return result.stdout.splitlines()

    def make_root(self, folder, apt_files, lists):
        for name, text in apt_files.items():
            path = folder / "etc/apt" / name
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text)
        for name in "sources.list.d", "apt.conf.d":
            (folder / "etc/apt" / name).mkdir(parents=True, exist_ok=True)
        (folder / "var/lib/dpkg").mkdir(parents=True)
        (folder / "var/lib/dpkg/arch").write_text(ARCHITECTURE + "\n")
        (folder / "var/lib/apt/lists").mkdir(parents=True)
        for name, text in lists.items():
            (folder / "var/lib/apt/lists" / name).write_text(text)
            # apt fetches a source's lists of packages and of sources with
            # its Release file, and knows the source only once it has them.
            suite = name.rsplit("_", 1)[0]
            for index in f"binary-{ARCHITECTURE}_Packages", "source_Sources":
                (folder / "var/lib/apt/lists" / f"{suite}_main_{index}").touch()

    def test_cases(self):
        with tempfile.TemporaryDirectory() as temporary:
            for number, (name, (apt_files, lists, expected)) in enumerate(CASES.items()):
                with self.subTest(name):
                    folder = pathlib.Path(temporary) / str(number)
                    self.make_root(folder, apt_files, lists)
                    self.assertEqual(self.run_script(folder), expected)

    def test_the_variables_win(self):
        with tempfile.TemporaryDirectory() as temporary:
            folder = pathlib.Path(temporary)
            self.make_root(folder, {"sources.list.d/debian.sources": DEBIAN_SOURCES}, DEBIAN_LISTS)
            self.assertEqual(self.run_script(folder, {
                "ZAVOTRIN_DEBIAN_MIRROR": "http://snapshot.debian.org/archive/debian/20261216T000000Z",
                "ZAVOTRIN_DEBIAN_SECURITY_MIRROR": "http://snapshot.debian.org/archive/debian-security/20261216T000000Z",
            }), ["http://snapshot.debian.org/archive/debian/20261216T000000Z",
                 "http://snapshot.debian.org/archive/debian-security/20261216T000000Z"])

    def test_the_machine_s_apt_is_not_read(self):
        """A folder of no sources, while this machine's apt configuration
        names a Debian mirror whose lists apt has."""
        with tempfile.TemporaryDirectory() as temporary:
            machine, folder = pathlib.Path(temporary) / "machine", pathlib.Path(temporary) / "root"
            self.make_root(machine, {"sources.list": "deb http://machine.example/debian bookworm main\n"},
                           {"machine.example_debian_dists_bookworm_InRelease": release("Debian")})
            self.make_root(folder, {}, {})
            config = pathlib.Path(temporary) / "apt.conf"
            config.write_text(f'Dir::Etc::sourcelist "{machine}/etc/apt/sources.list";\n'
                              f'Dir::State::lists "{machine}/var/lib/apt/lists/";\n'
                              f'APT::Architectures {{ "{ARCHITECTURE}"; }};\n')
            self.assertEqual(self.run_script(folder, {"APT_CONFIG": str(config)}), DEFAULT)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--script", required=True)
    arguments, rest = parser.parse_known_args()
    DebianMirror.script = arguments.script
    unittest.main(argv=[sys.argv[0], *rest])
