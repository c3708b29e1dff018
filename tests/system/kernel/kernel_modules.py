# SPDX-FileCopyrightText: 2026 The Zavotrin developers
# SPDX-License-Identifier: MIT

"""Kernel modules for a test guest, taken from a Debian kernel package: which
files, and in which order insmod must load them. The package ships no
modules.dep (depmod writes it when the package is installed), and the guest
has no modprobe: the order comes from each module's own depends field."""

import glob
import lzma
import os
import re
import subprocess

# What a guest may need of a kernel package, under lib/modules/VERSION (usr/lib
# on Debian 13, where guest_files.unpack finds it): tar wildcards for dpkg-deb's
# file tree. modules.builtin names what the kernel has built in, which needs no
# loading.
MEMBERS = ["./lib/modules/*/kernel/%s/*" % top for top in ("sound", "drivers", "fs")] + \
    ["./lib/modules/*/modules.builtin"]
# Debian's kernels ship modules as NAME.ko, NAME.ko.xz (6.12 on) or NAME.ko.zst.
SUFFIX = re.compile(r"\.ko(\.xz|\.zst)?$")


def module_name(path):
    return SUFFIX.sub("", os.path.basename(path))


def builtin_names(tree):
    names = set()
    for listing in glob.glob(os.path.join(tree, "*", "modules.builtin")):
        names.update(module_name(line.strip()).replace("-", "_") for line in open(listing))
    return names


def load_order(tree, roots, optional=()):
    """The files under tree of the modules named in roots, of those named in
    optional that the kernel has, and of all they depend on, each after its
    dependencies, roots in the order given; a module the kernel has built in is
    left out."""
    paths = {}
    for path in glob.glob(os.path.join(tree, "**", "*.ko*"), recursive=True):
        paths[module_name(path).replace("-", "_")] = path
    builtin = builtin_names(tree)
    order, seen = [], set()

    def visit(name):
        key = name.replace("-", "_")
        if key in seen or key in builtin:
            return
        seen.add(key)
        if key not in paths:
            raise RuntimeError("the kernel has no module " + name)
        depends = subprocess.run(["/sbin/modinfo", "-F", "depends", paths[key]],
                                 capture_output=True, text=True, check=True).stdout.strip()
        for dependency in filter(None, depends.split(",")):
            visit(dependency)
        order.append(paths[key])

    for name in roots:
        visit(name)
    for name in optional:
        if name.replace("-", "_") in paths:
            visit(name)
    return order


def module_data(path):
    """A module file's ELF object: insmod in busybox takes no compressed one."""
    data = open(path, "rb").read()
    if path.endswith(".xz"):
        return lzma.decompress(data)
    if path.endswith(".zst"):
        return subprocess.run(["zstd", "-dc", path], capture_output=True, check=True).stdout
    return data


def copy_modules(tree, roots, optional, folder):
    """Copies the modules load_order names into folder as NAME.ko, and their
    order, one name a line, into folder/order (what the guest's init reads)."""
    os.makedirs(folder, exist_ok=True)
    names = []
    for path in load_order(tree, roots, optional):
        with open(os.path.join(folder, module_name(path) + ".ko"), "wb") as out:
            out.write(module_data(path))
        names.append(module_name(path))
    with open(os.path.join(folder, "order"), "w") as order:
        order.write("\n".join(names) + "\n")
