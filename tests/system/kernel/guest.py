#!/usr/bin/env python3
"""Runs zavotrin against a real kernel sequencer: boots Debian's own kernel under
QEMU with the sound modules, our executable and seq_helper in a busybox
initramfs (guest-init is its /init), and reads back what the guest sends.

  guest.py test  --zavotrin EXE --helper EXE --work-dir DIR   checks the listing
  guest.py bench --zavotrin EXE --helper EXE --work-dir DIR   prints timings

The kernel is downloaded once with apt-get and kept unpacked in WORK_DIR/kernel.
"""

import argparse
import base64
import glob
import lzma
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
MODULES = ["soundcore", "snd", "snd-timer", "snd-seq-device", "snd-seq", "snd-rawmidi",
           "snd-seq-midi-event", "snd-seq-virmidi", "snd-seq-dummy", "snd-virmidi"]
GUEST_DONE, GUEST_EXIT = "GUEST DONE", 33  # isa-debug-exit turns code 0x10 into (0x10 << 1) | 1
BOOT_SECONDS = 240


def run(command, **kwargs):
    return subprocess.run(command, check=True, **kwargs)


def kernel_package():
    """The package that linux-image-amd64 currently depends on."""
    for attempt in range(2):
        depends = subprocess.run(["apt-cache", "depends", "linux-image-amd64"],
                                 capture_output=True, text=True).stdout
        match = re.search(r"Depends: (linux-image-\S+)", depends)
        if match:
            return match.group(1)
        run(["apt-get", "update", "-qq"])
    raise RuntimeError("apt-cache knows no linux-image-amd64")


def prepare_kernel(cache):
    """Returns the folder holding vmlinux and modules/, unpacking them on first use."""
    package = kernel_package()
    folder = os.path.join(cache, package)
    if os.path.exists(os.path.join(folder, "ready")):
        return folder
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(os.path.join(folder, "modules"))
    with tempfile.TemporaryDirectory() as download:
        if subprocess.run(["apt-get", "download", package], cwd=download,
                          stderr=subprocess.DEVNULL).returncode != 0:
            run(["apt-get", "update", "-qq"])
            run(["apt-get", "download", package], cwd=download, stderr=subprocess.DEVNULL)
        deb = glob.glob(os.path.join(download, "*.deb"))[0]
        tar = subprocess.Popen(["dpkg-deb", "--fsys-tarfile", deb], stdout=subprocess.PIPE)
        run(["tar", "-x", "-C", download, "--wildcards", "./boot/vmlinuz-*",
             "./lib/modules/*/kernel/sound/*"], stdin=tar.stdout)
        if tar.wait() != 0:
            raise RuntimeError("dpkg-deb could not read " + deb)
        # The kernel boots its uncompressed self directly, which saves seconds under emulation.
        vmlinuz = open(glob.glob(os.path.join(download, "boot", "vmlinuz-*"))[0], "rb").read()
        payload = vmlinuz.find(b"\xfd7zXZ\x00")
        if payload < 0:
            raise RuntimeError("no xz payload in " + deb)
        with open(os.path.join(folder, "vmlinux"), "wb") as vmlinux:
            vmlinux.write(lzma.LZMADecompressor(lzma.FORMAT_XZ).decompress(vmlinuz[payload:]))
        for module in MODULES:
            found = glob.glob(os.path.join(download, "lib", "modules", "*", "kernel", "sound",
                                           "**", module + ".ko*"), recursive=True)
            if not found:
                raise RuntimeError("no module " + module + " in " + deb)
            data = open(found[0], "rb").read()
            if found[0].endswith(".xz"):
                data = lzma.decompress(data)
            with open(os.path.join(folder, "modules", module + ".ko"), "wb") as out:
                out.write(data)
    open(os.path.join(folder, "ready"), "w").close()
    return folder


def copy_into(root, path, inside=None):
    target = os.path.join(root, (inside or path).lstrip("/"))
    os.makedirs(os.path.dirname(target), exist_ok=True)
    if os.path.isdir(path):
        shutil.copytree(path, target, dirs_exist_ok=True)
    else:
        shutil.copy(path, target)


def copy_program(root, path, inside):
    """Copies a program and the shared libraries it loads, at their own paths."""
    copy_into(root, path, inside)
    for line in subprocess.run(["ldd", path], capture_output=True, text=True).stdout.splitlines():
        match = re.search(r"(/\S+) \(0x", line)
        if match:
            copy_into(root, match.group(1))


def build_initramfs(work, kernel, zavotrin, helper):
    root = os.path.join(work, "root")
    shutil.rmtree(root, ignore_errors=True)
    for folder in ["proc", "sys", "dev", "tmp", "etc"]:
        os.makedirs(os.path.join(root, folder))
    copy_into(root, "/bin/busybox")
    copy_into(root, os.path.join(HERE, "guest-init"), "/init")
    copy_program(root, zavotrin, "/bin/zavotrin")
    copy_program(root, helper, "/bin/seq_helper")
    for tool in ["aconnect", "arecordmidi", "strace"]:
        copy_program(root, shutil.which(tool), "/usr/bin/" + tool)
    copy_into(root, "/usr/share/alsa/alsa.conf")
    copy_into(root, "/usr/lib/locale/C.utf8")
    for module in MODULES:
        copy_into(root, os.path.join(kernel, "modules", module + ".ko"), "/modules/" + module + ".ko")
    with open(os.path.join(root, "etc", "passwd"), "w") as passwd:
        passwd.write("root:x:0:0:root:/:/bin/sh\nnobody:x:65534:65534:nobody:/:/bin/sh\n")
    with open(os.path.join(root, "etc", "group"), "w") as group:
        group.write("root:x:0:\nnogroup:x:65534:\n")
    image = os.path.join(work, "initramfs.cpio")
    files = subprocess.run(["find", "."], cwd=root, capture_output=True, check=True).stdout
    with open(image, "wb") as out:
        run(["cpio", "-o", "-H", "newc", "--quiet"], cwd=root, input=files, stdout=out)
    return image


def boot(work, kernel, image, mode):
    """Boots the guest; returns its sections. A guest that fails, crashes or never
    reports raises, with the end of the kernel's messages."""
    console = os.path.join(work, mode + "-console.log")
    results = os.path.join(work, mode + "-results.txt")
    for path in (console, results):
        if os.path.exists(path):
            os.remove(path)
    status = subprocess.run(
        ["timeout", str(BOOT_SECONDS), "qemu-system-x86_64", "-accel", "tcg", "-m", "256",
         "-display", "none", "-monitor", "none", "-no-reboot",
         "-kernel", os.path.join(kernel, "vmlinux"), "-initrd", image,
         "-append", "console=ttyS0 panic=-1 quiet zavotrin_mode=" + mode,
         "-serial", "file:" + console, "-serial", "file:" + results,
         "-device", "isa-debug-exit,iobase=0xf4,iosize=0x04"],
        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode
    text = open(results, "rb").read().decode("ascii", "replace") if os.path.exists(results) else ""
    lines = text.splitlines()
    if status != GUEST_EXIT or not lines or lines[-1] != GUEST_DONE:
        kernel_said = open(console, errors="replace").read()[-3000:] if os.path.exists(console) else ""
        raise RuntimeError("the guest did not finish (QEMU status %d); it sent:\n%s\n"
                           "its console ended with:\n%s" % (status, text[-3000:], kernel_said))
    sections, name = {}, None
    for line in lines[:-1]:
        if line.startswith("=== "):
            name = line[4:]
            sections[name] = b""
        elif name is not None:
            sections[name] += base64.b64decode(line)
    return sections


def ports_listed_by_aconnect(text):
    """(client, port, name) for each port in the output of aconnect -i or -o, which
    pads names to 16 characters with spaces."""
    ports, client = [], None
    for line in text.split(b"\n"):
        header = re.match(rb"client (\d+): ", line)
        port = re.match(rb" +(\d+) '(.*)'$", line)
        if header:
            client = int(header.group(1))
        elif port and client is not None:
            ports.append((client, int(port.group(1)), port.group(2).rstrip(b" ")))
    return ports


# The test helper's ports that are not devices, whatever aconnect makes of them.
NOT_DEVICES = {b"No subscription", b"Hidden", b"Untyped"}


def product_name(raw):
    """A port name as zavotrin should print it: each byte that starts no UTF-8
    character and each control character as U+FFFD, at most 31 characters."""
    name = raw.decode("utf-8", "surrogateescape")
    name = "".join("\ufffd" if "\udc80" <= ch <= "\udcff" or ord(ch) < 0x20 or 0x7f <= ord(ch) <= 0x9f
                   else ch for ch in name)
    return name[:31]


def expected_listing(input_ports, output_ports, ascii_only):
    def lines(ports):
        out = []
        for number, (_, _, raw) in enumerate(sorted(p for p in ports if p[0] != 0 and p[2] not in NOT_DEVICES)):
            name = product_name(raw)
            if ascii_only:
                name = "".join(ch if ord(ch) < 0x80 else "?" for ch in name)
            out.append("DevID #%2d [%s]\n" % (number, name))
        return out
    text = "MIDI Input Devices:\n" + "".join(lines(input_ports)) + \
        "MIDI Output Devices:\n" + "".join(lines(output_ports))
    return text.encode("utf-8")


def check(sections):
    results = []

    def expect(what, actual, expected):
        results.append(actual == expected)
        print("%s: %s" % ("ok" if actual == expected else "FAILED", what))
        if actual != expected:
            print("  expected: %r\n  actual:   %r" % (expected, actual))

    inputs = ports_listed_by_aconnect(sections["aconnect-i.out"])
    outputs = ports_listed_by_aconnect(sections["aconnect-o.out"])
    print(sections["aconnect-l.out"].decode("utf-8", "replace"))
    listed = expected_listing(inputs, outputs, ascii_only=False)
    print(listed.decode("utf-8"))
    expect("the guest has enough inputs for two-digit numbers", b"DevID #10 [" in listed, True)
    clefs = ("\U0001D11E" * 15 + "\ufffd" * 3).encode()
    expect("a name cut by ALSA inside a character is listed", clefs in listed, True)
    for run_name, ascii_only in [("utf8", False), ("c", True), ("args", False)]:
        expect(run_name + ": listing as aconnect reports the ports", sections[run_name + ".out"],
               expected_listing(inputs, outputs, ascii_only))
        expect(run_name + ": stderr empty", sections[run_name + ".err"], b"")
        expect(run_name + ": exit status 0", sections[run_name + ".status"], b"0\n")
    expect("unprivileged: the two headers", sections["unprivileged.out"],
           b"MIDI Input Devices:\nMIDI Output Devices:\n")
    expect("unprivileged: one line on stderr", sections["unprivileged.err"],
           b"zavotrin: cannot open the ALSA sequencer: Permission denied\n")
    expect("unprivileged: exit status 0", sections["unprivileged.status"], b"0\n")
    print("%d passed, %d failed" % (results.count(True), results.count(False)))
    return all(results)


def bench(sections):
    rows = []
    for extra in ("0", "242"):
        rows.append((int(sections["ports-" + extra]),
                     int(sections["median-%s-zavotrin" % extra]),
                     int(sections["median-%s-aconnect" % extra]),
                     int(sections["median-%s-arecordmidi" % extra]),
                     int(sections["ioctls-%s-zavotrin" % extra])))
    print("Median wall time of one run, 30 runs each, in the QEMU guest (software emulation):")
    print()
    print("| ports | zavotrin | aconnect -l | arecordmidi -l | zavotrin / aconnect | zavotrin / arecordmidi |")
    print("|---:|---:|---:|---:|---:|---:|")
    for ports, ours, aconnect, arecordmidi, _ in rows:
        print("| %d | %.1f ms | %.1f ms | %.1f ms | %.2f | %.2f |" % (
            ports, ours / 1000, aconnect / 1000, arecordmidi / 1000, ours / aconnect, ours / arecordmidi))
    print()
    print("Sequencer ioctls of one zavotrin listing (strace -e trace=ioctl):")
    print()
    print("| ports | ioctls |")
    print("|---:|---:|")
    for ports, _, _, _, ioctls in rows:
        print("| %d | %d |" % (ports, ioctls))
    (few, few_ioctls), (many, many_ioctls) = [(row[0], row[4]) for row in rows]
    print()
    print("Each port more costs %.1f ioctls." % ((many_ioctls - few_ioctls) / (many - few)))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("mode", choices=["test", "bench"])
    parser.add_argument("--zavotrin", required=True)
    parser.add_argument("--helper", required=True)
    parser.add_argument("--work-dir", required=True)
    options = parser.parse_args()
    os.makedirs(options.work_dir, exist_ok=True)
    kernel = prepare_kernel(os.path.join(options.work_dir, "kernel"))
    image = build_initramfs(options.work_dir, kernel, options.zavotrin, options.helper)
    sections = boot(options.work_dir, kernel, image, options.mode)
    if options.mode == "bench":
        bench(sections)
        return 0
    return 0 if check(sections) else 1


if __name__ == "__main__":
    sys.exit(main())
