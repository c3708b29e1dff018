# SPDX-FileCopyrightText: 2026 The Zavotrin developers
# SPDX-License-Identifier: MIT

"""A guest's root file system: a busybox initramfs with guest-init as /init, the
programs under test with the shared libraries they load, the row's kernel
modules, the USB MIDI device and the shell functions of guest-checks."""

import os
import re
import shutil
import subprocess

import usb_device

HERE = os.path.dirname(os.path.abspath(__file__))


def copy_into(root, path, inside=None):
    target = os.path.join(root, (inside or path).lstrip("/"))
    os.makedirs(os.path.dirname(target), exist_ok=True)
    if os.path.isdir(path):
        shutil.copytree(path, target, dirs_exist_ok=True)
    else:
        shutil.copy(path, target)


def copy_program(root, row, path, inside):
    """Copies a program and the shared libraries it loads, at their own paths,
    as the row's own loader lists them (under qemu-user for another
    architecture: the host's ldd knows only the host's loader). Each library
    must come from the row's multiarch folder: one of this machine's own would
    only fail inside the guest."""
    copy_into(root, path, inside)
    emulator = [row["qemu_user"]] if row["qemu_user"] else []
    listing = subprocess.run(emulator + [row["loader"], "--list", os.path.abspath(path)],
                             capture_output=True, text=True, check=True).stdout
    for line in listing.splitlines():
        match = re.search(r"(/\S+) \(0x", line)
        if not match:
            continue
        library = match.group(1)
        if library != row["loader"] and "/%s/" % row["triplet"] not in library:
            raise RuntimeError("%s loads %s, which is not of %s" % (path, library, row["architecture"]))
        copy_into(root, library)


def build(work, row, files, programs, tools):
    """Builds the root at WORK/root and packs it; returns the image's path.
    programs: {path inside: program of the row's architecture}, each copied
    with its libraries; tools: {path inside: busybox, aconnect...}, likewise,
    busybox being static."""
    root = os.path.join(work, "root")
    shutil.rmtree(root, ignore_errors=True)
    for folder in ["proc", "sys", "dev", "tmp", "etc"]:
        os.makedirs(os.path.join(root, folder))
    copy_into(root, os.path.join(HERE, "guest-init"), "/init")
    copy_into(root, os.path.join(HERE, "guest-checks"), "/lib/guest-checks")
    for inside, path in sorted(programs.items()) + sorted(tools.items()):
        if inside == "/bin/busybox":
            copy_into(root, path, inside)
        else:
            copy_program(root, row, path, inside)
    copy_into(root, "/usr/share/alsa/alsa.conf")
    copy_into(root, "/usr/lib/locale/C.utf8")
    copy_into(root, os.path.join(files, "modules"), "/modules")
    usb_device.install(root, row)
    with open(os.path.join(root, "etc", "passwd"), "w") as passwd:
        passwd.write("root:x:0:0:root:/:/bin/sh\nnobody:x:65534:65534:nobody:/:/bin/sh\n")
    with open(os.path.join(root, "etc", "group"), "w") as group:
        group.write("root:x:0:\nnogroup:x:65534:\n")
    image = os.path.join(work, "initramfs.cpio")
    names = subprocess.run(["find", "."], cwd=root, capture_output=True, check=True).stdout
    with open(image, "wb") as out:
        subprocess.run(["cpio", "-o", "-H", "newc", "--quiet"], cwd=root, input=names, stdout=out,
                       check=True)
    return image
