# SPDX-FileCopyrightText: 2026 The Zavotrin developers
# SPDX-License-Identifier: MIT

"""A row's kernel built from Debian's source package (its kernel_source, say
linux-source-6.12) with a configuration of its own: make tinyconfig, then the
options of the row's kernel_config, Kconfig fragments beside this file (what
the row's devices need, then what its machine needs), every one built in. A
kernel of another architecture than this machine's is cross-compiled with
Debian's cross compiler for it.

A build takes minutes, so its result is kept outside the build folders, in
${XDG_CACHE_HOME:-~/.cache}/zavotrin/kernels/KEY, KEY naming the source
package's version and the configuration's content: every clone on the machine
(CI's fresh ones too) boots the kernel built once. A build happens in a
temporary folder beside it, renamed into place when done, under a lock: two
tests that need it at once build it once."""

import fcntl
import hashlib
import os
import shutil
import subprocess
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
# Debian architecture: the kernel's name for it (x86 is 32 or 64-bit, as the
# configuration says), the image make builds and the cross compiler's prefix
# (Debian's gcc-TRIPLET), empty on this machine's own architecture.
ARCHITECTURES = {"amd64": ("x86", "arch/x86/boot/bzImage"),
                 "arm64": ("arm64", "arch/arm64/boot/Image")}
CROSS_COMPILERS = {"amd64": "x86_64-linux-gnu-", "arm64": "aarch64-linux-gnu-"}
LOG_TAIL_LINES = 40


class KernelUnavailable(Exception):
    """The system's apt sources do not have the row's kernel (a Debian 12
    without bookworm-security, say): the row cannot be tested here."""


def cache_folder():
    cache = os.environ.get("XDG_CACHE_HOME") or os.path.join(os.path.expanduser("~"), ".cache")
    return os.path.join(cache, "zavotrin", "kernels")


def source_version(package):
    found = subprocess.run(["dpkg-query", "-W", "-f=${Version}", package], capture_output=True, text=True)
    if found.returncode != 0 or not found.stdout:
        raise KernelUnavailable("%s is not installed; scripts/install-deps test installs it where"
                                " apt knows it (on Debian 12, from bookworm-security)" % package)
    return found.stdout


def kernel_architecture(row):
    """The Debian architecture of a row's kernel: its programs' unless it says
    otherwise (32-bit programs on a 64-bit kernel)."""
    return row.get("kernel_architecture", row["architecture"])


def fragments(row):
    return [os.path.join(HERE, name) for name in row["kernel_config"]]


def kernel_key(row):
    """What the built kernel depends on: the source's version, the architecture
    and the options."""
    config = hashlib.sha256(kernel_architecture(row).encode())
    for path in fragments(row):
        config.update(b"\0" + open(path, "rb").read())
    return "%s_%s_%s_%s" % (row["kernel_source"], source_version(row["kernel_source"]),
                            kernel_architecture(row), config.hexdigest()[:16])


def built_kernel(row):
    """The folder of the row's kernel: image (what QEMU boots), config, build.log
    and modules/RELEASE/modules.builtin (what it has built in); built first if
    no earlier run built it. A failed build's log stays beside it, as KEY.log."""
    cache = cache_folder()
    folder = os.path.join(cache, kernel_key(row))
    os.makedirs(cache, exist_ok=True)
    with open(os.path.join(cache, "lock"), "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if not os.path.isdir(folder):
            work = tempfile.mkdtemp(prefix=".building-", dir=cache)
            try:
                build(row, work, folder + ".log")
                os.rename(os.path.join(work, "out"), folder)
                os.replace(folder + ".log", os.path.join(folder, "build.log"))
            finally:
                shutil.rmtree(work, ignore_errors=True)
    return folder


def wanted_options(paths):
    return [line.strip() for path in paths for line in open(path) if line.startswith("CONFIG_")]


def host_architecture():
    return subprocess.run(["dpkg", "--print-architecture"], capture_output=True, text=True,
                          check=True).stdout.strip()


def build(row, work, log_path):
    """Builds the kernel in work, its results into work/out, what make says into
    log_path; on a failure raises with the end of it."""
    architecture = kernel_architecture(row)
    arch, image = ARCHITECTURES[architecture]
    version = source_version(row["kernel_source"])
    out = os.path.join(work, "out")
    os.makedirs(out)
    wanted = fragments(row)
    # Nothing of this machine or of the time in the kernel's bytes.
    env = dict(os.environ, ARCH=arch, KBUILD_BUILD_TIMESTAMP="Debian " + version,
               KBUILD_BUILD_USER="zavotrin", KBUILD_BUILD_HOST="zavotrin", LC_ALL="C")
    if architecture != host_architecture():
        env["CROSS_COMPILE"] = CROSS_COMPILERS[architecture]
    with open(log_path, "w") as log:
        def step(command, cwd):
            log.write("$ %s\n" % " ".join(command))
            log.flush()
            if subprocess.run(command, cwd=cwd, env=env, stdout=log, stderr=subprocess.STDOUT).returncode:
                log.close()
                tail = open(log_path, errors="replace").read().splitlines()[-LOG_TAIL_LINES:]
                raise RuntimeError("building %s's kernel failed at %s; the end of %s:\n%s" % (
                    row["kernel_source"], " ".join(command[:2]), log_path, "\n".join(tail)))

        step(["tar", "-xf", "/usr/src/%s.tar.xz" % row["kernel_source"]], work)
        source = os.path.join(work, row["kernel_source"])
        step(["make", "tinyconfig"], source)
        step(["scripts/kconfig/merge_config.sh", "-m", ".config"] + wanted, source)
        step(["make", "olddefconfig"], source)
        have = set(open(os.path.join(source, ".config")).read().splitlines())
        missing = [option for option in wanted_options(wanted) if option not in have]
        if missing:
            raise RuntimeError("%s's kernel configuration leaves out %s (a dependency not met?)" % (
                row["kernel_source"], " ".join(missing)))
        step(["make", "-j%d" % len(os.sched_getaffinity(0)), os.path.basename(image)], source)
    release = subprocess.run(["make", "-s", "kernelrelease"], cwd=source, env=env, capture_output=True,
                             text=True, check=True).stdout.strip()
    shutil.copy(os.path.join(source, image), os.path.join(out, "image"))
    shutil.copy(os.path.join(source, ".config"), os.path.join(out, "config"))
    os.makedirs(os.path.join(out, "modules", release))
    shutil.copy(os.path.join(source, "modules.builtin"), os.path.join(out, "modules", release))
