#!/usr/bin/env python3
"""Runs the arm64 zavotrin against a real arm64 kernel: boots Debian's own arm64
kernel under qemu-system-aarch64 (-M virt -cpu cortex-a57) from a busybox
initramfs (guest-init-arm64 is its /init) with the sequencer modules and a USB
MIDI device plugged in (usb-midi-gadget: a configfs MIDI gadget on dummy_hcd,
enumerated by the kernel's own snd-usb-audio), and reads back what the guest
sends over the virtio console.

  guest_arm64.py --zavotrin EXE --helper EXE --work-dir DIR

The kernel, busybox-static:arm64 and alsa-utils:arm64 are downloaded once with
apt-get download and kept unpacked in WORK_DIR/kernel: never installed, since
they would replace the machine's own amd64 busybox and aconnect.
"""

import argparse
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from guest import (apt_download, checker, check_listings, copy_into, kernel_package,  # noqa: E402
                   pack_initramfs, read_results, run, unpack)
from kernel_modules import FOLDERS, copy_modules  # noqa: E402
import usb_device  # noqa: E402

# The modules the guest loads, in this order, each after what it depends on:
# the virtio console first, so that every later failure can be reported.
ROOT_MODULES = ["virtio_mmio", "virtio_console", "snd-seq-dummy"] + usb_device.MODULES
LOADER = "/lib/ld-linux-aarch64.so.1"
BOOT_SECONDS = 240


def prepare_guest_files(cache):
    """Returns the folder holding Image (the kernel), modules/ (with their load
    order in modules/order), busybox and aconnect, unpacking them on first use."""
    package = kernel_package("arm64")
    folder = os.path.join(cache, package.replace(":", "_"))
    if os.path.exists(os.path.join(folder, "ready")):
        return folder
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    with tempfile.TemporaryDirectory() as download:
        apt_download([package, "busybox-static:arm64", "alsa-utils:arm64"], download)
        for deb in glob.glob(os.path.join(download, "*.deb")):
            if os.path.basename(deb).startswith("busybox-static_"):
                unpack(deb, download, "./bin/busybox")
            elif os.path.basename(deb).startswith("alsa-utils_"):
                unpack(deb, download, "./usr/bin/aconnect")
            else:
                unpack(deb, download, "./boot/vmlinuz-*", *FOLDERS)
        # Debian's arm64 vmlinuz is already the uncompressed Image QEMU boots directly.
        shutil.copy(glob.glob(os.path.join(download, "boot", "vmlinuz-*"))[0],
                    os.path.join(folder, "Image"))
        shutil.copy(os.path.join(download, "bin", "busybox"), folder)
        shutil.copy(os.path.join(download, "usr", "bin", "aconnect"), folder)
        copy_modules(os.path.join(download, "lib", "modules"), ROOT_MODULES,
                     os.path.join(folder, "modules"))
    open(os.path.join(folder, "ready"), "w").close()
    return folder


def copy_arm64_program(root, path, inside):
    """Copies an arm64 program and the shared libraries it loads, at their own
    paths. The host's ldd knows only the host's loader: ask the arm64 one, under
    qemu-user."""
    copy_into(root, path, inside)
    listing = run(["qemu-aarch64-static", LOADER, "--list", os.path.abspath(path)],
                  capture_output=True, text=True).stdout
    for line in listing.splitlines():
        match = re.search(r"(/\S+) \(0x", line)
        if match:
            copy_into(root, match.group(1))


def build_initramfs(work, files, zavotrin, helper):
    root = os.path.join(work, "root")
    shutil.rmtree(root, ignore_errors=True)
    for folder in ["proc", "sys", "dev", "tmp", "etc"]:
        os.makedirs(os.path.join(root, folder))
    copy_into(root, os.path.join(files, "busybox"), "/bin/busybox")
    copy_into(root, os.path.join(HERE, "guest-init-arm64"), "/init")
    copy_arm64_program(root, zavotrin, "/bin/zavotrin")
    copy_arm64_program(root, helper, "/bin/seq_helper")
    copy_arm64_program(root, os.path.join(files, "aconnect"), "/usr/bin/aconnect")
    copy_into(root, "/usr/share/alsa/alsa.conf")
    copy_into(root, "/usr/lib/locale/C.utf8")
    copy_into(root, os.path.join(files, "modules"), "/modules")
    return pack_initramfs(work, root)


def boot(work, files, image):
    """Boots the guest; returns its sections. A guest that fails, crashes or never
    reports raises, with the end of the kernel's messages."""
    console = os.path.join(work, "console.log")
    results = os.path.join(work, "results.txt")
    for path in (console, results):
        if os.path.exists(path):
            os.remove(path)
    status = subprocess.run(
        ["timeout", str(BOOT_SECONDS), "qemu-system-aarch64", "-M", "virt", "-cpu", "cortex-a57",
         "-accel", "tcg", "-m", "256", "-display", "none", "-monitor", "none", "-no-reboot",
         "-kernel", os.path.join(files, "Image"), "-initrd", image,
         "-append", "console=ttyAMA0 panic=-1 quiet",
         "-serial", "file:" + console,
         "-device", "virtio-serial-device",
         "-chardev", "file,id=results,path=" + results,
         "-device", "virtconsole,chardev=results"],
        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode
    return read_results(status == 0, status, results, console)


def check(sections):
    expect, results = checker()
    check_listings(sections, expect)
    print("%d passed, %d failed" % (results().count(True), results().count(False)))
    return all(results())


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--zavotrin", required=True)
    parser.add_argument("--helper", required=True)
    parser.add_argument("--work-dir", required=True)
    options = parser.parse_args()
    os.makedirs(options.work_dir, exist_ok=True)
    files = prepare_guest_files(os.path.join(options.work_dir, "kernel"))
    image = build_initramfs(options.work_dir, files, options.zavotrin, options.helper)
    sections = boot(options.work_dir, files, image)
    return 0 if check(sections) else 1


if __name__ == "__main__":
    sys.exit(main())
