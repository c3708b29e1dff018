# SPDX-FileCopyrightText: 2026 The Zavotrin developers
# SPDX-License-Identifier: MIT

"""A release, or sign-release, stopped by a signal while it puts its files in
place, and what must hold of its folder afterwards. COMMAND runs in a process
group of its own, with stop_on_rename.c (compiled here with cc) preloaded:
once the first file has been renamed into DIR, TERM goes to the script, or
INT to its whole group as a terminal's Ctrl-C sends it, and the rest waits
0.3 s. Then the script has exited 143 or 130, and DIR holds the old release
whole or the new one whole, as the folders OLD and NEW hold them (every file
by its bytes, hidden ones too, and nothing else), its SHA256SUMS checks, and
SHA256SUMS.asc, where there is one, verifies over it (gpg --verify).
  stopped_publish.py TERM|INT DIR OLD NEW COMMAND...
says what did not hold, and exits 1 if anything did not."""

import hashlib
import os
import pathlib
import signal
import subprocess
import sys
import tempfile

SHIM = pathlib.Path(__file__).resolve().parent / "stop_on_rename.c"
SIGNALS = {"TERM": signal.SIGTERM, "INT": signal.SIGINT}


def listing(folder):
    """Every file and folder below FOLDER, hidden ones too: a file's SHA-256, a folder's "folder"."""
    folder = pathlib.Path(folder)
    return {str(path.relative_to(folder)): hashlib.sha256(path.read_bytes()).hexdigest() if path.is_file()
            else "folder" for path in sorted(folder.rglob("*"))}


def problems(name, folder, old, new, command, env=None, cc="cc"):
    """COMMAND (with the environment ENV, else this process's), sent the
    signal NAME during the first rename into FOLDER, which holds OLD's files
    until then: what did not hold afterwards, a line each."""
    with tempfile.TemporaryDirectory(prefix="zavotrin-stopped-publish.") as scratch:
        shim = pathlib.Path(scratch) / "stop_on_rename.so"
        subprocess.run([cc, "-shared", "-fPIC", "-O", "-o", shim, SHIM], check=True)
        record = pathlib.Path(scratch) / "record"
        environment = {**(os.environ if env is None else env), "LD_PRELOAD": str(shim),
                       "ZAVOTRIN_STOP_FOLDER": str(folder), "ZAVOTRIN_STOP_SIGNAL": name,
                       "ZAVOTRIN_STOP_RECORD": str(record)}
        run = subprocess.run(command, env=environment, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                             process_group=0)
        fired = record.read_text().strip() if record.exists() else None
    found = [] if fired else [f"nothing was renamed into {folder}, so no {name} came"]
    status = 128 + SIGNALS[name]
    if run.returncode != status:
        found.append(f"{name} after {fired}: the status {run.returncode}, not {status}")
    now = listing(folder)
    wholes = {"old": listing(old), "new": listing(new)}
    if now not in wholes.values():
        for which, whole in wholes.items():
            differing = sorted(path for path in now.keys() | whole.keys() if now.get(path) != whole.get(path))
            found.append(f"{name} after {fired}: not the {which} release whole; these differ: {' '.join(differing)}")
    checked = subprocess.run(["sha256sum", "--check", "--quiet", "SHA256SUMS"], cwd=folder, capture_output=True,
                             text=True)
    if checked.returncode != 0:
        found.append(f"sha256sum --check SHA256SUMS: {(checked.stdout + checked.stderr).strip()}")
    if (pathlib.Path(folder) / "SHA256SUMS.asc").exists():
        verified = subprocess.run(["gpg", "--batch", "--verify", "SHA256SUMS.asc", "SHA256SUMS"], cwd=folder,
                                  capture_output=True, text=True)
        if verified.returncode != 0:
            found.append(f"gpg --verify SHA256SUMS.asc SHA256SUMS: {verified.stderr.strip()}")
    if found and run.stderr:
        found.append(f"its standard error ended: {run.stderr[-2000:].strip()}")
    return found


def main():
    if len(sys.argv) < 6 or sys.argv[1] not in SIGNALS:
        sys.exit("usage: stopped_publish.py TERM|INT DIR OLD NEW COMMAND...")
    found = problems(*sys.argv[1:5], sys.argv[5:])
    for line in found:
        print(f"stopped_publish: {line}")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
