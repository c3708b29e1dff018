# SPDX-FileCopyrightText: 2026 The Zavotrin developers
# SPDX-License-Identifier: MIT

"""What a guest boots and runs that this machine does not have: a row's Debian
kernel (or the one kernel_build built for it) and, for programs of another
architecture, their busybox and aconnect. Downloaded once with apt-get
download and kept unpacked in a cache folder; never installed, since a
foreign busybox or aconnect would replace the machine's own."""

import fcntl
import fnmatch
import glob
import hashlib
import lzma
import os
import re
import shutil
import subprocess
import tempfile

import kernel_build
from kernel_modules import MEMBERS, copy_modules

# What a guest of another architecture takes from its packages: busybox and aconnect.
FOREIGN_TOOLS = {"busybox-static": "./bin/busybox", "alsa-utils": "./usr/bin/aconnect"}


def run(command, **kwargs):
    return subprocess.run(command, check=True, **kwargs)


def update_package_lists():
    """apt-get update, one at a time on this machine: rows of several builds
    (presets) prepare side by side, and a second update beside the first
    fails on apt's lock instead of waiting for it."""
    folder = os.path.dirname(kernel_build.cache_folder())
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "apt-update.lock"), "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        run(["apt-get", "update", "-qq"])


def apt_output(command):
    """What an apt-cache query prints, after updating the package lists once if
    it prints nothing: a fresh machine's lists may predate the package."""
    for _ in range(2):
        text = subprocess.run(command, capture_output=True, text=True).stdout
        if text.strip():
            return text
        update_package_lists()
    return ""


def kernel_package(row):
    """The kernel package a row boots: what its meta package currently depends
    on, or the newest name its search pattern matches."""
    architecture = kernel_build.kernel_architecture(row)
    if "kernel_meta" in row:
        meta = "%s:%s" % (row["kernel_meta"], architecture)
        match = re.search(r"Depends: (linux-image-[^\s:]+)", apt_output(["apt-cache", "depends", meta]))
        if not match:
            raise RuntimeError("apt-cache knows no " + meta)
        return match.group(1) + ":" + architecture
    names = [line.split(" ")[0] for line in apt_output(
        ["apt-cache", "search", "--names-only", row["kernel_search"]]).splitlines()
        if re.fullmatch(row["kernel_search"], line.split(" ")[0])]
    if not names:
        raise kernel_build.KernelUnavailable(
            "apt-cache finds no %s in this system's sources (on Debian 12 they come from "
            "bookworm-security)" % row["kernel_search"])
    newest = max(names, key=lambda name: [int(n) for n in re.findall(r"\d+", name)])
    return newest + ":" + architecture


def apt_download(packages, folder):
    """Downloads packages (of any architecture) into folder, updating the
    package lists once if apt does not know them yet."""
    if subprocess.run(["apt-get", "download"] + packages, cwd=folder,
                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode != 0:
        update_package_lists()
        run(["apt-get", "download"] + packages, cwd=folder, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)


def over_package_files(deb, tar_arguments, **kwargs):
    """Runs tar with tar_arguments over a package's file tree, as dpkg-deb gives it."""
    files = subprocess.Popen(["dpkg-deb", "--fsys-tarfile", deb], stdout=subprocess.PIPE)
    result = subprocess.run(["tar"] + tar_arguments, stdin=files.stdout, check=True, **kwargs)
    if files.wait() != 0:
        raise RuntimeError("dpkg-deb could not read " + deb)
    return result


def unpack(deb, into, *members):
    """Unpacks the members (tar wildcards, "./bin/busybox") of a package's files;
    returns them as found. Debian 13's packages put under ./usr/bin and ./usr/lib
    what Debian 12's put under ./bin and ./lib (merged /usr): a member missing
    at its own path is taken from under ./usr."""
    names = over_package_files(deb, ["-t"], capture_output=True, text=True).stdout.splitlines()
    found = []
    for member in members:
        where = [path for path in (member, "./usr/" + member[2:])
                 if any(fnmatch.fnmatchcase(name, path) for name in names)]
        if not where:
            raise RuntimeError("%s has no %s" % (deb, member))
        found.append(where[0])
    over_package_files(deb, ["-x", "-C", into, "--wildcards"] + found)
    return found


def boot_image(vmlinuz):
    """What QEMU boots: an x86 kernel's xz payload unpacked, since the kernel
    boots its uncompressed self directly, which saves seconds under emulation;
    any other kernel as Debian ships it (arm64's Image, armhf's self-unpacking
    zImage)."""
    data = open(vmlinuz, "rb").read()
    payload = data.find(b"\xfd7zXZ\x00")
    if data[0x202:0x206] == b"HdrS" and payload >= 0:
        return lzma.LZMADecompressor(lzma.FORMAT_XZ).decompress(data[payload:])
    return data


def package_version(package):
    """The version apt-get download fetches of a package."""
    match = re.search(r"^Version: (\S+)$", apt_output(["apt-cache", "show", "--no-all-versions", package]), re.M)
    if not match:
        raise RuntimeError("apt-cache knows no " + package)
    return match.group(1)


def prepare(row, modules, optional_modules, cache, native):
    """Returns the folder holding the row's kernel (kernel), its modules
    (modules/: modules, and of optional_modules those it has; load order in
    modules/order) and, unless native, busybox and aconnect of its
    architecture; unpacks them on first use. Two rows may boot the same kernel
    (Debian 13's own is of the 6.12 series): one unpacks it while the other
    waits. The folder is named for all it holds: the kernel (a package's
    version, or a built kernel's key) and what was taken from it."""
    tools = {} if native else FOREIGN_TOOLS
    built = kernel_build.built_kernel(row) if "kernel_config" in row else None
    os.makedirs(cache, exist_ok=True)
    with open(os.path.join(cache, "lock"), "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if built:
            kernel = os.path.basename(built)
        else:
            package = kernel_package(row)
            kernel = "%s_%s" % (package.replace(":", "_"), package_version(package))
        taken = repr((modules, optional_modules, sorted(tools.items()))).encode()
        folder = os.path.join(cache, "%s_%s" % (kernel, hashlib.sha256(taken).hexdigest()[:12]))
        if not os.path.exists(os.path.join(folder, "ready")):
            shutil.rmtree(folder, ignore_errors=True)
            os.makedirs(folder)
            if built:
                fill_from_build(folder, built, modules, optional_modules)
            else:
                fill(folder, package, modules, optional_modules)
            fetch_tools(folder, row["architecture"], tools)
            open(os.path.join(folder, "ready"), "w").close()
    return folder


def fill_from_build(folder, built, modules, optional_modules):
    """A built kernel has its drivers built in: modules/order comes out empty,
    and a module it lacks stops the test as a package without it would."""
    with open(os.path.join(folder, "kernel"), "wb") as kernel:
        kernel.write(boot_image(os.path.join(built, "image")))
    copy_modules(os.path.join(built, "modules"), modules, optional_modules, os.path.join(folder, "modules"))


def fill(folder, package, modules, optional_modules):
    with tempfile.TemporaryDirectory() as download:
        apt_download([package], download)
        deb = glob.glob(os.path.join(download, "*.deb"))[0]
        unpack(deb, download, "./boot/vmlinuz-*", *MEMBERS)
        with open(os.path.join(folder, "kernel"), "wb") as kernel:
            kernel.write(boot_image(glob.glob(os.path.join(download, "boot", "vmlinuz-*"))[0]))
        tree = [path for path in (os.path.join(download, "usr", "lib", "modules"),
                                  os.path.join(download, "lib", "modules")) if os.path.isdir(path)][0]
        copy_modules(tree, modules, optional_modules, os.path.join(folder, "modules"))


def fetch_tools(folder, architecture, tools):
    """Puts the tools (FOREIGN_TOOLS, or none) of the programs' architecture,
    which may not be the kernel's, into folder."""
    if not tools:
        return
    with tempfile.TemporaryDirectory() as download:
        apt_download(["%s:%s" % (tool, architecture) for tool in tools], download)
        for deb in glob.glob(os.path.join(download, "*.deb")):
            tool = os.path.basename(deb).split("_")[0]
            shutil.copy(os.path.join(download, unpack(deb, download, tools[tool])[0]), folder)
