# SPDX-FileCopyrightText: 2026 The Zavotrin developers
# SPDX-License-Identifier: MIT

"""A release, sign-release or publish stopped as it puts a release folder
in place, and what must hold afterwards. COMMAND runs in a process group of
its own, with stop_on_rename.c (compiled here with cc) preloaded: just after
the rename onto TARGET (or into it, as a publish file by file would make
one), or just before it with --before, TERM goes to the script, INT to its
whole group as a terminal's Ctrl-C sends it, or KILL to the whole group.
Then the script has ended by that signal (143, 130, or killed), TARGET holds
the old release whole or the new one whole, as the folders OLD and NEW hold
them (every file by its bytes, hidden ones too, and nothing else; OLD is -
where there was no TARGET), its SHA256SUMS checks, and SHA256SUMS.asc, where
there is one, verifies over it (gpg --verify). Beside TARGET nothing is left
or gone, but after KILL hidden folders .NAME.XXXXXX, NAME being TARGET's.
  stopped_publish.py [--before] TERM|INT|KILL TARGET OLD|- NEW COMMAND...
says what did not hold, and exits 1 if anything did not."""

import hashlib
import os
import pathlib
import re
import signal
import subprocess
import sys
import tempfile

SHIM = pathlib.Path(__file__).resolve().parent / "stop_on_rename.c"
# What the script's status is once the signal has stopped it: its trap's
# exit, or, for KILL, the signal itself.
STATUSES = {"TERM": 128 + signal.SIGTERM, "INT": 128 + signal.SIGINT, "KILL": -signal.SIGKILL}


def compiled_shim(folder, cc="cc"):
    """stop_on_rename.c, built in FOLDER: the library's path."""
    shim = pathlib.Path(folder) / "stop_on_rename.so"
    subprocess.run([cc, "-shared", "-fPIC", "-O", "-o", shim, SHIM], check=True)
    return shim


def listing(folder):
    """Every file and folder below FOLDER, hidden ones too: a file's SHA-256,
    a folder's "folder"; None where there is no FOLDER."""
    folder = pathlib.Path(folder)
    if not folder.exists():
        return None
    return {str(path.relative_to(folder)): hashlib.sha256(path.read_bytes()).hexdigest() if path.is_file()
            else "folder" for path in sorted(folder.rglob("*"))}


def staging_name(target):
    """The hidden names of TARGET's staged and replaced folders: .NAME.XXXXXX."""
    return re.compile(rf"\.{re.escape(pathlib.Path(target).name)}\.[A-Za-z0-9]{{6}}")


def problems(name, folder, old, new, command, env=None, cc="cc", when="after"):
    """COMMAND (with the environment ENV, else this process's), sent the
    signal NAME just WHEN ("after" or "before") it renames onto the folder
    FOLDER, which holds OLD's files until then (OLD None: there is no FOLDER):
    what did not hold afterwards, a line each."""
    folder = pathlib.Path(folder)
    beside = set(os.listdir(folder.parent)) - {folder.name}
    with tempfile.TemporaryDirectory(prefix="zavotrin-stopped-publish.") as scratch:
        record = pathlib.Path(scratch) / "record"
        environment = {**(os.environ if env is None else env), "LD_PRELOAD": str(compiled_shim(scratch, cc)),
                       "ZAVOTRIN_STOP_TARGET": str(folder), "ZAVOTRIN_STOP_SIGNAL": name,
                       "ZAVOTRIN_STOP_WHEN": when, "ZAVOTRIN_STOP_RECORD": str(record)}
        run = subprocess.run(command, env=environment, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                             process_group=0)
        fired = record.read_text().strip() if record.exists() else None
    found = [] if fired else [f"nothing was renamed onto or into {folder}, so no {name} came"]
    if run.returncode != STATUSES[name]:
        found.append(f"{name} at {fired}: the status {run.returncode}, not {STATUSES[name]}")
    now = listing(folder)
    wholes = {"old": None if old is None else listing(old), "new": listing(new)}
    if now not in wholes.values():
        for which, whole in wholes.items():
            differing = sorted(path for path in (now or {}).keys() | (whole or {}).keys()
                               if (now or {}).get(path) != (whole or {}).get(path))
            found.append(f"{name} at {fired}: not the {which} release whole; these differ: {' '.join(differing)}")
    if now is not None:
        checked = subprocess.run(["sha256sum", "--check", "--quiet", "SHA256SUMS"], cwd=folder, capture_output=True,
                                 text=True)
        if checked.returncode != 0:
            found.append(f"sha256sum --check SHA256SUMS: {(checked.stdout + checked.stderr).strip()}")
    if (folder / "SHA256SUMS.asc").exists():
        verified = subprocess.run(["gpg", "--batch", "--verify", "SHA256SUMS.asc", "SHA256SUMS"], cwd=folder,
                                  capture_output=True, text=True)
        if verified.returncode != 0:
            found.append(f"gpg --verify SHA256SUMS.asc SHA256SUMS: {verified.stderr.strip()}")
    staged = staging_name(folder)
    after = set(os.listdir(folder.parent)) - {folder.name}
    left = sorted(entry for entry in after - beside if name != "KILL" or not staged.fullmatch(entry))
    gone = sorted(entry for entry in beside - after if not staged.fullmatch(entry))
    if left or gone:
        found.append(f"{name} at {fired}: beside {folder.name}, left: {' '.join(left)}; gone: {' '.join(gone)}")
    if found and run.stderr:
        found.append(f"its standard error ended: {run.stderr[-2000:].strip()}")
    return found


def main(arguments):
    when = "before" if arguments[:1] == ["--before"] else "after"
    arguments = arguments[1:] if when == "before" else arguments
    if len(arguments) < 5 or arguments[0] not in STATUSES:
        sys.exit("usage: stopped_publish.py [--before] TERM|INT|KILL TARGET OLD|- NEW COMMAND...")
    name, target, old, new = arguments[:4]
    found = problems(name, target, None if old == "-" else old, new, arguments[4:], when=when)
    for line in found:
        print(f"stopped_publish: {line}")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
