#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Zavotrin developers
# SPDX-License-Identifier: MIT

"""Runs zavotrin against a real kernel sequencer: boots one row of guests.py (a
Debian kernel under qemu-system) from a busybox initramfs whose /init is
guest-init, with the sound modules and a USB MIDI device plugged in, and reads
back what the guest sends.

  guest.py test --row NAME --zavotrin EXE --helper EXE --work-dir DIR
      checks the listing (listing_checks), also while ports come and go and at
      the kernel's limit of ports
  guest.py bench [--row NAME] --zavotrin EXE --helper EXE --work-dir DIR [--before EXE]
      prints timings against aconnect and arecordmidi (benchmark), and those of
      an earlier build of zavotrin (EXE) beside them; a row of this machine's
      architecture, amd64-6.1 unless named
  guest.py rows ARCHITECTURE
      names the rows that test builds for that Debian architecture

The kernel (and another architecture's busybox and aconnect) are downloaded
once with apt-get, or built once (kernel_build), and kept unpacked in
WORK_DIR/kernel; each row boots in WORK_DIR/NAME.
"""

import argparse
import base64
import gzip
import os
import shutil
import subprocess
import sys

import benchmark
import guest_files
from guests import ROWS
import initramfs
import kernel_build
import listing_checks
import usb_device

# The modules the guest loads, each after what it depends on (modules/order),
# with those of its USB devices (usb_device.modules); on a virtio row the
# results' console comes first, so that every later failure can be reported.
# Debian's ARM kernels have no virtual MIDI cards. A kernel that has one built
# in loads nothing for it.
MODULES = ["snd-seq-dummy"]
VIRTIO_MODULES = ["virtio_mmio", "virtio_console"]
WHERE_THE_KERNEL_HAS_THEM = ["snd-seq-virmidi", "snd-virmidi"]
GUEST_DONE = "GUEST DONE"
# CTest's SKIP_RETURN_CODE for a row this system cannot fetch or build.
SKIPPED = 77
BOOT_SECONDS = 240
# What each mode may take under emulation, start to end.
MODE_SECONDS = {"test": 480, "bench": 3600}
# The dummy client's ports in each mode.
DUMMY_PORTS = {"test": 8, "bench": 4}


def driver_options(row, mode):
    """The options of the guest's drivers, on the kernel's command line: a driver
    built in takes its own from there, and guest-init hands each module its own,
    as modprobe would. dummy_hcd has a device side for each USB device."""
    return "snd_seq_dummy.ports=%d dummy_hcd.num=%d" % (DUMMY_PORTS[mode], len(usb_device.devices(row)))


def guest_options(row, mode):
    """What guest-init reads on the kernel's command line: the mode, the results'
    console, and the checks the row's kernel allows besides every row's."""
    return "zavotrin_mode=%s zavotrin_console=%s zavotrin_device_cgroup=%s" % (
        mode, row["console"], "yes" if row.get("device_cgroup") else "no")


def boot(work, row, files, image, mode):
    """Boots the guest; returns its sections. A guest that fails, crashes or never
    reports in time raises, with the end of the kernel's messages."""
    console = os.path.join(work, "console.log")
    results = os.path.join(work, "results.txt")
    for path in (console, results):
        if os.path.exists(path):
            os.remove(path)
    machine = (["-M", row["machine"]] if row["machine"] else []) + (["-cpu", row["cpu"]] if row["cpu"] else [])
    if row["console"] == "serial":
        # isa-debug-exit turns the guest's code 0x10 into QEMU's (0x10 << 1) | 1.
        results_device = ["-serial", "file:" + results, "-device", "isa-debug-exit,iobase=0xf4,iosize=0x04"]
    else:
        results_device = ["-device", "virtio-serial-device", "-chardev", "file,id=results,path=" + results,
                          "-device", "virtconsole,chardev=results"]
    status = subprocess.run(
        ["timeout", str(BOOT_SECONDS + MODE_SECONDS[mode]), row["qemu_system"]] + machine +
        ["-accel", "tcg", "-m", "256", "-display", "none", "-monitor", "none", "-no-reboot",
         "-kernel", os.path.join(files, "kernel"), "-initrd", image,
         "-append", "console=%s panic=-1 quiet %s %s" % (
             row["kernel_console"], guest_options(row, mode), driver_options(row, mode)),
         "-serial", "file:" + console] + results_device,
        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode
    return read_results(status == row["exit_status"], status, results, console)


def read_results(exited_well, status, results, console):
    """The sections the guest sent to the file results; if it did not end well or
    did not finish sending, raises with the end of what it and the kernel said."""
    text = open(results, "rb").read().decode("ascii", "replace") if os.path.exists(results) else ""
    lines = text.splitlines()
    if not exited_well or not lines or lines[-1] != GUEST_DONE:
        kernel_said = open(console, errors="replace").read()[-3000:] if os.path.exists(console) else ""
        raise RuntimeError("the guest did not finish (QEMU status %d); it sent:\n%s\n"
                           "its console ended with:\n%s" % (status, text[-3000:], kernel_said))
    return read_sections(lines[:-1])


def read_sections(lines):
    """{name: bytes} from lines "=== NAME" each followed by base64 lines; a
    NAME.gz section is unpacked under NAME."""
    sections, name = {}, None
    for line in lines:
        if line.startswith("=== "):
            name = line[4:]
            sections[name] = b""
        elif name is not None:
            sections[name] += base64.b64decode(line)
    for packed in [name for name in sections if name.endswith(".gz")]:
        sections[packed[:-3]] = gzip.decompress(sections.pop(packed))
    return sections


def guest_programs(options, row, files):
    """What the guest runs: {path inside: program}, the programs under test, and
    the tools (busybox, aconnect, and what the benchmark uses)."""
    programs = {"/bin/zavotrin": options.zavotrin, "/bin/seq_helper": options.helper}
    if options.before:
        programs["/bin/zavotrin-before"] = options.before
    if row["qemu_user"]:
        tools = {"/bin/busybox": os.path.join(files, "busybox"),
                 "/usr/bin/aconnect": os.path.join(files, "aconnect")}
    else:
        tools = {"/bin/busybox": "/bin/busybox"}
        for tool in ["aconnect", "arecordmidi", "strace"]:
            tools["/usr/bin/" + tool] = shutil.which(tool)
    if options.mode == "bench":
        if row["qemu_user"]:
            raise RuntimeError("the benchmark runs on a row of this machine's architecture")
        for name, path in benchmark.build_startup_probes(options.work).items():
            programs["/bin/probe-" + name] = path
    return programs, tools


def prepare_files(options, row):
    """The row's kernel, modules and programs, fetched or built once."""
    modules = (VIRTIO_MODULES if row["console"] == "virtio" else []) + MODULES + usb_device.modules(row)
    return guest_files.prepare(row, modules, WHERE_THE_KERNEL_HAS_THEM,
                               os.path.join(options.work_dir, "kernel"), native=not row["qemu_user"])


def main():
    if sys.argv[1:2] == ["rows"]:
        print(";".join(name for name, row in ROWS.items() if row["architecture"] == sys.argv[2]))
        return 0
    parser = argparse.ArgumentParser()
    parser.add_argument("mode", choices=["test", "bench"])
    parser.add_argument("--row", default="amd64-6.1", choices=sorted(ROWS))
    parser.add_argument("--zavotrin", required=True)
    parser.add_argument("--helper", required=True)
    parser.add_argument("--work-dir", required=True)
    parser.add_argument("--before")
    options = parser.parse_args()
    row = ROWS[options.row]
    options.work = os.path.join(options.work_dir, options.row)
    os.makedirs(options.work, exist_ok=True)
    try:
        files = prepare_files(options, row)
    except kernel_build.KernelUnavailable as reason:
        print("skipped: %s" % reason)
        return SKIPPED
    programs, tools = guest_programs(options, row, files)
    image = initramfs.build(options.work, row, files, programs, tools)
    sections = boot(options.work, row, files, image, options.mode)
    if options.mode == "bench":
        benchmark.bench(sections)
        return 0
    return 0 if listing_checks.check(sections, row) else 1


if __name__ == "__main__":
    sys.exit(main())
