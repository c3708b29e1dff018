"""Kernel modules for a test guest, taken from a Debian kernel package: which
files, and in which order insmod must load them. The package ships no
modules.dep (depmod writes it when the package is installed), and the guest
has no modprobe: the order comes from each module's own depends field."""

import glob
import lzma
import os
import re
import subprocess

# Where a kernel package keeps the modules a guest may need, under
# lib/modules/VERSION/kernel: tar wildcards for dpkg-deb's file tree.
FOLDERS = ["./lib/modules/*/kernel/%s/*" % top for top in ("sound", "drivers", "fs")]


def module_name(path):
    return re.sub(r"\.ko(\.xz)?$", "", os.path.basename(path))


def load_order(tree, roots):
    """The files under tree (NAME.ko, or NAME.ko.xz as newer Debian kernels
    ship them) of the modules named in roots and of all they depend on, each
    after its dependencies, roots in the order given."""
    paths = {}
    for path in glob.glob(os.path.join(tree, "**", "*.ko*"), recursive=True):
        paths[module_name(path).replace("-", "_")] = path
    order, seen = [], set()

    def visit(name):
        key = name.replace("-", "_")
        if key in seen:
            return
        seen.add(key)
        if key not in paths:
            raise RuntimeError("the kernel package has no module " + name)
        depends = subprocess.run(["/sbin/modinfo", "-F", "depends", paths[key]],
                                 capture_output=True, text=True, check=True).stdout.strip()
        for dependency in filter(None, depends.split(",")):
            visit(dependency)
        order.append(paths[key])

    for name in roots:
        visit(name)
    return order


def copy_modules(tree, roots, folder):
    """Copies the modules load_order names into folder as NAME.ko, and their
    order, one name a line, into folder/order (what the guest's init reads)."""
    os.makedirs(folder, exist_ok=True)
    names = []
    for path in load_order(tree, roots):
        data = open(path, "rb").read()
        if path.endswith(".xz"):
            data = lzma.decompress(data)
        with open(os.path.join(folder, module_name(path) + ".ko"), "wb") as out:
            out.write(data)
        names.append(module_name(path))
    with open(os.path.join(folder, "order"), "w") as order:
        order.write("\n".join(names) + "\n")
