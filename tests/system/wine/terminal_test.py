#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Zavotrin developers
# SPDX-License-Identifier: MIT

"""Zavotrin.exe under Wine in a terminal, as a person runs it: Wine's console is
bound to the pseudo-terminal of a detached tmux session, and what that terminal
shows is read back with `tmux capture-pane`. Wine's console writes to the
terminal in the terminal's encoding (UTF-8 here), so every character a name
holds can reach the screen, whatever Wine's ANSI and OEM code pages are."""

import argparse
import os
import subprocess
import sys
import tempfile
import time
import unittest

options = None

# Far more than a run takes (a few seconds); a run that takes longer has hung.
RUN_SECONDS = 120
SESSION = "zavotrin"
# The pane stays when its program ends, so that the screen can still be read.
CONFIGURATION = "set-option -g remain-on-exit on\n"


class Terminal(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.exe = options.exe
        # A socket's path must be short: not under a build tree of any depth.
        cls.socket_folder = tempfile.TemporaryDirectory(prefix="zavotrin-tmux-")
        cls.socket = os.path.join(cls.socket_folder.name, "socket")
        cls.configuration = os.path.join(options.work_dir, "tmux.conf")
        with open(cls.configuration, "w") as configuration:
            configuration.write(CONFIGURATION)

    @classmethod
    def tearDownClass(cls):
        cls.socket_folder.cleanup()

    def tmux(self, *args, env=None):
        return subprocess.run([options.tmux, "-u", "-f", self.configuration, "-S", self.socket, *args],
                              stdin=subprocess.DEVNULL, capture_output=True, text=True,
                              env=env, timeout=30)

    def start_server(self, env):
        """A tmux server of this test's own, in the foreground under timeout: should
        this test be killed, the server, and the program in its terminal, still end."""
        self.tmux("kill-server")
        if os.path.exists(self.socket):
            os.remove(self.socket)
        server = subprocess.Popen(["timeout", "-s", "KILL", str(RUN_SECONDS + 30), options.tmux,
                                   "-D", "-u", "-f", self.configuration, "-S", self.socket],
                                  stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL, env=env)
        deadline = time.monotonic() + 30
        while not os.path.exists(self.socket) and server.poll() is None and time.monotonic() < deadline:
            time.sleep(0.1)
        return server

    def stop_server(self, server):
        self.tmux("kill-server")
        try:
            server.wait(timeout=30)
        except subprocess.TimeoutExpired:
            server.kill()
            server.wait()
        if os.path.exists(self.socket):
            os.remove(self.socket)

    def screen(self, scenario):
        """Runs the executable in a fresh terminal; returns its exit status and the
        lines the terminal shows."""
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": os.environ.get("HOME", "/"),
               "LANG": "C.UTF-8", "TERM": "xterm", "ZAVOTRIN_TEST_MIDI": scenario,
               "ZAVOTRIN_WINEDLLOVERRIDES": "winmm=n"}
        # A shell waits for the program and keeps its status: tmux, which learns of
        # its children's ends from SIGCHLD, has been seen to miss a Wine process's.
        status_file = os.path.join(options.work_dir, "status")
        if os.path.exists(status_file):
            os.remove(status_file)
        server = self.start_server(env)
        try:
            started = self.tmux("new-session", "-d", "-s", SESSION, "-x", "100", "-y", "40",
                                "sh", "-c", '"$0" "$1"; echo $? >"$2"',
                                options.wine_run, self.exe, status_file, env=env)
            self.assertEqual(started.returncode, 0, started.stderr)
            deadline = time.monotonic() + RUN_SECONDS
            while True:
                status = open(status_file).read() if os.path.exists(status_file) else ""
                # Once the terminal is closed, Wine's console has shown all it will.
                closed = self.tmux("display-message", "-p", "-t", SESSION, "#{pane_dead}").stdout
                if (status.endswith("\n") and closed.strip() == "1") or time.monotonic() > deadline:
                    break
                time.sleep(0.5)
            # From the start of the scrollback: Wine's console may scroll as it closes.
            shown = self.tmux("capture-pane", "-p", "-J", "-S", "-", "-t", SESSION).stdout
        finally:
            self.stop_server(server)
        self.assertTrue(status.endswith("\n") and closed.strip() == "1",
                        "still running after %d s; the screen:\n%s" % (RUN_SECONDS, shown))
        # tmux notes the end of the shell on the pane's last line.
        lines = [line.rstrip() for line in shown.splitlines()
                 if not line.startswith("Pane is dead")]
        while lines and lines[-1] == "":
            lines.pop()
        return int(status), lines

    def test_names_shown_with_their_own_characters(self):
        status, lines = self.screen("accented")
        self.assertEqual(status, 0)
        self.assertEqual(len(lines), 4, lines)
        self.assertEqual(lines[0], "MIDI Input Devices:")
        self.assertEqual(lines[2], "MIDI Output Devices:")
        # "Café Ω 𝄞 Привет": the clef, outside the BMP, is Wine's console's to show.
        for line in lines[1], lines[3]:
            self.assertTrue(line.startswith("DevID # 0 [Café Ω "), line)
            self.assertTrue(line.endswith(" Привет]"), line)

    def test_lines_as_in_a_file(self):
        status, lines = self.screen("many")
        self.assertEqual((status, lines), (0, [
            "MIDI Input Devices:", *["DevID #%2d [Port]" % i for i in range(12)],
            "MIDI Output Devices:", "DevID # 0 [Port]"]))

    def test_control_characters_shown_as_replacements(self):
        # An escape sequence that reached the terminal would colour it or retitle
        # it, and vanish from the screen.
        names = ["Red\ufffd[31m\ufffd]0;title\ufffd", "Two\ufffdlines\ufffdback\ufffdtab",
                 "Del\ufffdC1\ufffd2J\ufffdend", "Wine\ufffd\ufffd\ufffdok",
                 "Bidi\ufffd\ufffdx\ufffd\ufffdy\ufffd\ufffdz\u2027"]
        status, lines = self.screen("control-characters")
        self.assertEqual((status, lines), (0, [
            "MIDI Input Devices:", *["DevID # %d [%s]" % pair for pair in enumerate(names)],
            "MIDI Output Devices:", "DevID # 0 [%s]" % names[0]]))


def main():
    global options
    parser = argparse.ArgumentParser()
    parser.add_argument("--wine-run", required=True)
    parser.add_argument("--tmux", required=True)
    parser.add_argument("--exe", required=True)
    parser.add_argument("--work-dir", required=True)
    options, rest = parser.parse_known_args()
    os.makedirs(options.work_dir, exist_ok=True)
    unittest.main(argv=[sys.argv[0], "-v", *rest])


if __name__ == "__main__":
    main()
