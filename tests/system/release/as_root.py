# SPDX-FileCopyrightText: 2026 The Zavotrin developers
# SPDX-License-Identifier: MIT

"""Stand-ins for the command a release becomes root through (ZAVOTRIN_AS_ROOT),
so that a test can run the release as a user that has no sudo:

  serve SOCKET RECORD SAVED   as root: runs each command a client sends, with
                              the client's standard input, output and error,
                              and with no environment but PATH, as sudo's
                              env_reset would; appends to RECORD, a JSON line
                              a command, the arguments and the environment the
                              client was given; keeps a copy of what each
                              clean build made (its --out and --versions) in
                              SAVED/NAME, NAME being its --out's name
  client SOCKET LIKE COMMAND...
                              the release's side: sends COMMAND and exits
                              with its status; a signal it gets (TERM, INT,
                              HUP) reaches COMMAND as LIKE would pass it on:
                              sudo relays it; doas relays it and kills
                              COMMAND two seconds later; pkexec, which is
                              COMMAND itself, is not the caller's to signal
  replay SAVED COMMAND...     gives back, for a clean build, what `serve` saved
                              of the same build, without building anything
  check RECORD SECRET COUNT   whether RECORD holds COUNT commands, each
                              `env -i PATH=...` with only the variables a
                              release may hand on, then release/clean-build,
                              and SECRET, which the release was given, in none,
                              nor in the environment the stand-in itself got
"""

import json
import os
import pathlib
import shutil
import signal
import socket
import struct
import subprocess
import sys
import threading

CLEAN_PATH = "/usr/sbin:/usr/bin:/sbin:/bin"


def option(arguments, name):
    """The value of --NAME VALUE among a clean-build command's arguments."""
    return arguments[arguments.index(name) + 1]


def serve(socket_path, record, saved):
    server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    server.bind(socket_path)
    os.chmod(socket_path, 0o777)
    server.listen()
    lock = threading.Lock()

    def handle(connection):
        with connection:
            message, fds, _, _ = socket.recv_fds(connection, 1 << 20, 3)
            request = json.loads(message)
            with lock, open(record, "a") as file:
                file.write(json.dumps(request) + "\n")
            child = subprocess.Popen(request["argv"], cwd=request["cwd"], env={"PATH": CLEAN_PATH},
                                     stdin=fds[0], stdout=fds[1], stderr=fds[2])
            for fd in fds:
                os.close(fd)
            threading.Thread(target=relay, args=(connection, child, request["like"]), daemon=True).start()
            status = child.wait()
            if status == 0 and "--out" in request["argv"]:
                out = pathlib.Path(option(request["argv"], "--out"))
                copy = pathlib.Path(saved) / out.name
                shutil.copytree(out, copy / "out", dirs_exist_ok=True)
                shutil.copy(option(request["argv"], "--versions"), copy / "versions")
            connection.sendall(struct.pack("!i", status))

    def relay(connection, child, like):
        try:
            while number := connection.recv(1):
                child.send_signal(number[0])
                if like == "doas":
                    threading.Timer(2, child.send_signal, (signal.SIGKILL,)).start()
        except OSError:
            pass  # the command has ended, and its connection with it

    while True:
        connection, _ = server.accept()
        threading.Thread(target=handle, args=(connection,), daemon=True).start()


def client(socket_path, like, argv):
    connection = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    connection.connect(socket_path)
    request = {"argv": argv, "env": dict(os.environ), "cwd": os.getcwd(), "like": like}
    socket.send_fds(connection, [json.dumps(request).encode()], [0, 1, 2])
    for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        if like == "pkexec":
            signal.signal(number, signal.SIG_IGN)
        else:
            signal.signal(number, lambda number, _: connection.sendall(bytes([number])))
    reply = b""
    while len(reply) < 4:
        try:
            part = connection.recv(4 - len(reply))
        except InterruptedError:
            continue
        if not part:
            return 1
        reply += part
    status = struct.unpack("!i", reply)[0]
    return status if status >= 0 else 128 - status


def replay(saved, argv):
    out = pathlib.Path(option(argv, "--out"))
    copy = pathlib.Path(saved) / out.name
    shutil.copytree(copy / "out", out, dirs_exist_ok=True)
    shutil.copy(copy / "versions", option(argv, "--versions"))
    # What the release looks for in every build's log.
    print("replayed a saved build, whose network access will be disabled as it was then")
    return 0


# What a release may hand root, beside PATH.
HANDED_ON = {"SOURCE_DATE_EPOCH", "ZAVOTRIN_DEBIAN_MIRROR", "ZAVOTRIN_DEBIAN_SECURITY_MIRROR"}


def check(record, secret, count):
    calls = [json.loads(line) for line in open(record)]
    problems = [] if len(calls) == int(count) else [f"{len(calls)} commands as root, not {count}"]
    for call in calls:
        argv = call["argv"]
        rest = argv[3:]
        while rest and rest[0].partition("=")[0] in HANDED_ON:
            rest = rest[1:]
        if argv[:3] != ["env", "-i", f"PATH={CLEAN_PATH}"] or not rest or not rest[0].endswith("/release/clean-build"):
            problems.append(f"not env -i PATH=... release/clean-build: {argv}")
        if any(secret in word for word in argv):
            problems.append(f"the secret in a command as root: {argv}")
        # The stand-in, as sudo would, sees the release's own environment (the
        # compilers reproducible-release leaves in it), but not the password,
        # which the release takes out of it before any program runs.
        if call["env"].get("CXX") != "clang++":
            problems.append("the command that becomes root was not given the release's environment")
        if any(secret in value for value in call["env"].values()):
            problems.append(f"the secret in the environment of the command that becomes root: {argv}")
    for problem in problems:
        print(f"as_root.py: {problem}")
    return 1 if problems else 0


if __name__ == "__main__":
    mode, rest = sys.argv[1], sys.argv[2:]
    if mode == "serve":
        serve(*rest)
    elif mode == "client":
        sys.exit(client(rest[0], rest[1], rest[2:]))
    elif mode == "replay":
        sys.exit(replay(rest[0], rest[1:]))
    elif mode == "check":
        sys.exit(check(*rest))
    sys.exit(f"as_root.py: unknown mode {mode}")
