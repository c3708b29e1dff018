#!/usr/bin/env python3
"""Runs zavotrin against a real kernel sequencer: boots Debian's own kernel under
QEMU with the sound modules, our executable and seq_helper in a busybox
initramfs (guest-init is its /init), and reads back what the guest sends.

  guest.py test  --zavotrin EXE --helper EXE --work-dir DIR   checks the listing,
      also while ports come and go and at the kernel's limit of ports
  guest.py bench --zavotrin EXE --helper EXE --work-dir DIR [--before EXE]
      prints timings against aconnect and arecordmidi, and those of an earlier
      build of zavotrin (EXE) beside them

The kernel is downloaded once with apt-get and kept unpacked in WORK_DIR/kernel.
"""

import argparse
import base64
import codecs
import glob
import gzip
import io
import lzma
import os
import re
import shutil
import subprocess
import sys
import tarfile
import tempfile

from kernel_modules import FOLDERS, copy_modules
import usb_device

HERE = os.path.dirname(os.path.abspath(__file__))
# The modules the guest loads, each after what it depends on (modules/order).
MODULES = ["snd-seq-virmidi", "snd-seq-dummy", "snd-virmidi"] + usb_device.MODULES
GUEST_DONE, GUEST_EXIT = "GUEST DONE", 33  # isa-debug-exit turns code 0x10 into (0x10 << 1) | 1
BOOT_SECONDS = 240
# What each mode may take under emulation, start to end.
MODE_SECONDS = {"test": 480, "bench": 3600}


def run(command, **kwargs):
    return subprocess.run(command, check=True, **kwargs)


def kernel_package(architecture):
    """The package that Debian's linux-image-ARCHITECTURE currently depends on."""
    meta = "linux-image-%s:%s" % (architecture, architecture)
    for attempt in range(2):
        depends = subprocess.run(["apt-cache", "depends", meta],
                                 capture_output=True, text=True).stdout
        match = re.search(r"Depends: (linux-image-[^\s:]+)", depends)
        if match:
            return match.group(1) + ":" + architecture
        run(["apt-get", "update", "-qq"])
    raise RuntimeError("apt-cache knows no " + meta)


def apt_download(packages, folder):
    """Downloads packages (of any architecture) into folder, updating the
    package lists once if apt does not know them yet."""
    if subprocess.run(["apt-get", "download"] + packages, cwd=folder,
                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode != 0:
        run(["apt-get", "update", "-qq"])
        run(["apt-get", "download"] + packages, cwd=folder, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)


def unpack(deb, into, *members):
    """Unpacks the members (tar wildcards, "./boot/vmlinuz-*") of a package's files."""
    tar = subprocess.Popen(["dpkg-deb", "--fsys-tarfile", deb], stdout=subprocess.PIPE)
    run(["tar", "-x", "-C", into, "--wildcards"] + list(members), stdin=tar.stdout)
    if tar.wait() != 0:
        raise RuntimeError("dpkg-deb could not read " + deb)


def prepare_kernel(cache):
    """Returns the folder holding vmlinux and modules/, unpacking them on first use."""
    package = kernel_package("amd64")
    folder = os.path.join(cache, package.replace(":", "_"))
    if os.path.exists(os.path.join(folder, "modules", "order")):
        return folder
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    with tempfile.TemporaryDirectory() as download:
        apt_download([package], download)
        deb = glob.glob(os.path.join(download, "*.deb"))[0]
        unpack(deb, download, "./boot/vmlinuz-*", *FOLDERS)
        # The kernel boots its uncompressed self directly, which saves seconds under emulation.
        vmlinuz = open(glob.glob(os.path.join(download, "boot", "vmlinuz-*"))[0], "rb").read()
        payload = vmlinuz.find(b"\xfd7zXZ\x00")
        if payload < 0:
            raise RuntimeError("no xz payload in " + deb)
        with open(os.path.join(folder, "vmlinux"), "wb") as vmlinux:
            vmlinux.write(lzma.LZMADecompressor(lzma.FORMAT_XZ).decompress(vmlinuz[payload:]))
        copy_modules(os.path.join(download, "lib", "modules"), MODULES,
                     os.path.join(folder, "modules"))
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


# Programs that stop at each step of a listing's start-up, to time the steps.
STARTUP_PROBES = {
    "plain": ("", "", []),
    "locale": ("#include <locale.h>\n", "setlocale(LC_ALL, \"\");", []),
    "locale-output": ("#include <locale.h>\n", "setlocale(LC_CTYPE, \"\"); setlocale(LC_MESSAGES, \"\");", []),
    "asound": ("", "", ["-Wl,--no-as-needed", "-lasound"]),
    "config": ("#include <alsa/asoundlib.h>\n", "snd_config_update();", ["-lasound"]),
    "open": ("#include <alsa/asoundlib.h>\n",
             "snd_seq_t *seq; if (snd_seq_open(&seq, \"default\", SND_SEQ_OPEN_INPUT, 0) == 0) snd_seq_close(seq);",
             ["-lasound"]),
    "open-lconf": ("#include <alsa/asoundlib.h>\n",
                   "snd_config_t *top; snd_input_t *in; snd_seq_t *seq; const char text[] = \"seq.default { type hw }\";"
                   " snd_config_top(&top); snd_input_buffer_open(&in, text, sizeof text - 1);"
                   " snd_config_load(top, in); snd_input_close(in);"
                   " if (snd_seq_open_lconf(&seq, \"default\", SND_SEQ_OPEN_INPUT, 0, top) == 0) snd_seq_close(seq);",
                   ["-lasound"]),
}


def build_startup_probes(work):
    """Compiles the start-up probes; returns {name: executable}."""
    folder = os.path.join(work, "probes")
    os.makedirs(folder, exist_ok=True)
    probes = {}
    for name, (include, body, libraries) in STARTUP_PROBES.items():
        source = os.path.join(folder, name + ".c")
        with open(source, "w") as out:
            out.write("%sint main(void)\n{\n\t%s\n\treturn 0;\n}\n" % (include, body))
        probes[name] = os.path.join(folder, "probe-" + name)
        run(["cc", "-O2", source, "-o", probes[name]] + libraries)
    return probes


def build_initramfs(work, kernel, zavotrin, helper, before=None, probes=None):
    root = os.path.join(work, "root")
    shutil.rmtree(root, ignore_errors=True)
    for folder in ["proc", "sys", "dev", "tmp", "etc"]:
        os.makedirs(os.path.join(root, folder))
    copy_into(root, "/bin/busybox")
    copy_into(root, os.path.join(HERE, "guest-init"), "/init")
    copy_program(root, zavotrin, "/bin/zavotrin")
    copy_program(root, helper, "/bin/seq_helper")
    if before:
        copy_program(root, before, "/bin/zavotrin-before")
    for name, path in (probes or {}).items():
        copy_program(root, path, "/bin/probe-" + name)
    for tool in ["aconnect", "arecordmidi", "strace"]:
        copy_program(root, shutil.which(tool), "/usr/bin/" + tool)
    copy_into(root, "/usr/share/alsa/alsa.conf")
    copy_into(root, "/usr/lib/locale/C.utf8")
    copy_into(root, os.path.join(kernel, "modules"), "/modules")
    return pack_initramfs(work, root)


def pack_initramfs(work, root):
    """Adds what every guest's /init needs beside its own (the shell functions
    of guest-checks, the USB MIDI device, the users root and nobody) to the tree
    at root and packs it; returns the image's path."""
    copy_into(root, os.path.join(HERE, "guest-checks"), "/lib/guest-checks")
    usb_device.install(root)
    with open(os.path.join(root, "etc", "passwd"), "w") as passwd:
        passwd.write("root:x:0:0:root:/:/bin/sh\nnobody:x:65534:65534:nobody:/:/bin/sh\n")
    with open(os.path.join(root, "etc", "group"), "w") as group:
        group.write("root:x:0:\nnogroup:x:65534:\n")
    image = os.path.join(work, "initramfs.cpio")
    files = subprocess.run(["find", "."], cwd=root, capture_output=True, check=True).stdout
    with open(image, "wb") as out:
        run(["cpio", "-o", "-H", "newc", "--quiet"], cwd=root, input=files, stdout=out)
    return image


def boot(work, kernel, image, mode, seconds=BOOT_SECONDS):
    """Boots the guest; returns its sections. A guest that fails, crashes or never
    reports within seconds raises, with the end of the kernel's messages."""
    console = os.path.join(work, mode + "-console.log")
    results = os.path.join(work, mode + "-results.txt")
    for path in (console, results):
        if os.path.exists(path):
            os.remove(path)
    status = subprocess.run(
        ["timeout", str(seconds), "qemu-system-x86_64", "-accel", "tcg", "-m", "256",
         "-display", "none", "-monitor", "none", "-no-reboot",
         "-kernel", os.path.join(kernel, "vmlinux"), "-initrd", image,
         "-append", "console=ttyS0 panic=-1 quiet zavotrin_mode=" + mode,
         "-serial", "file:" + console, "-serial", "file:" + results,
         "-device", "isa-debug-exit,iobase=0xf4,iosize=0x04"],
        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode
    return read_results(status == GUEST_EXIT, status, results, console)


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


def ports_listed_by_aconnect(text):
    """(client, port, name) for each port in the output of aconnect -i or -o, which
    pads a name shorter than 16 bytes with spaces to 16: only such a field loses its
    trailing spaces, so that a longer name's own ones are kept."""
    ports, client = [], None
    for line in text.split(b"\n"):
        header = re.match(rb"client (\d+): ", line)
        port = re.match(rb" +(\d+) '(.*)'$", line)
        if header:
            client = int(header.group(1))
        elif port and client is not None:
            name = port.group(2)
            if len(name) == 16:
                name = name.rstrip(b" ")
            ports.append((client, int(port.group(1)), name))
    return ports


# The test helper's ports that are not devices, whatever aconnect makes of them.
NOT_DEVICES = {b"No subscription", b"Hidden", b"Untyped"}


def product_name(raw):
    """A port name as zavotrin should print it: a character cut short at the end
    of a name of ALSA's full 63 bytes left out; each byte that starts no UTF-8
    character, each control character, line or paragraph separator and direction
    control as U+FFFD; at most 31 characters."""
    name = codecs.getincrementaldecoder("utf-8")("surrogateescape").decode(raw, final=len(raw) < 63)
    name = "".join("\ufffd" if "\udc80" <= ch <= "\udcff" or ord(ch) < 0x20 or 0x7f <= ord(ch) <= 0x9f
                   or "\u2028" <= ch <= "\u202e" or "\u2066" <= ch <= "\u2069" else ch for ch in name)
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


def checker():
    """expect(what, actual, expected) prints one check's outcome; results() tells
    all outcomes so far."""
    results = []

    def expect(what, actual, expected):
        results.append(actual == expected)
        print("%s: %s" % ("ok" if actual == expected else "FAILED", what))
        if actual != expected:
            print("  expected: %r\n  actual:   %r" % (expected, actual))
    return expect, lambda: results


def check_listings(sections, expect):
    """The checks of the test mode that every guest runs: the listings of the
    test ports and the USB device, as aconnect sees them, in each locale, with
    arguments and unprivileged."""
    inputs = ports_listed_by_aconnect(sections["aconnect-i.out"])
    outputs = ports_listed_by_aconnect(sections["aconnect-o.out"])
    print(sections["asound-cards"].decode("utf-8", "replace"))
    print(sections["aconnect-l.out"].decode("utf-8", "replace"))
    listed = expected_listing(inputs, outputs, ascii_only=False)
    print(listed.decode("utf-8"))
    usb_device.check(sections, expect)
    expect("the guest has enough inputs for two-digit numbers", b"DevID #10 [" in listed, True)
    clefs = ("[" + "\U0001D11E" * 15 + "]").encode()
    expect("a name cut by ALSA inside a character is listed without it", clefs in listed, True)
    expect("a name's own trailing spaces are kept", b"[Ends in two spaces  ]" in listed, True)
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


def check(sections):
    expect, results = checker()
    check_listings(sections, expect)
    for what, failures in check_hot_plug(tarfile.open(fileobj=io.BytesIO(sections["hotplug.tar"]))):
        expect(what, failures, [])
    max_ports = [p for p in ports_listed_by_aconnect(sections["max-aconnect-l.out"]) if p[0] >= 128]
    expect("at the limit: the user clients hold 63 x 254 ports", len(max_ports), 63 * 254)
    # Some 32,000 lines: the count and the first line that differs say enough.
    listed = sections["max-zavotrin.out"].split(b"\n")
    implied = expected_listing(ports_listed_by_aconnect(sections["max-aconnect-i.out"]),
                               ports_listed_by_aconnect(sections["max-aconnect-o.out"]), ascii_only=False).split(b"\n")
    expect("at the limit: listing as aconnect reports the ports",
           (len(listed), next((pair for pair in zip(listed, implied) if pair[0] != pair[1]), None)),
           (len(implied), None))
    expect("at the limit: stderr empty, exit status 0", sections["max-zavotrin.err"], b"0\n")
    print("%d passed, %d failed" % (results().count(True), results().count(False)))
    return all(results())


# What a port of seq_helper churn is, by the first word of its name: an input,
# an output, both, or no device.
CHURN_TAGS = ("IN", "OUT", "BOTH", "NONE")
HEADERS = ("MIDI Input Devices:", "MIDI Output Devices:")


def parse_listing(text):
    """The names of the input and of the output devices of a listing, or the
    reason it is not well formed: the two headers, lines numbered from 0 in
    each, no name empty, longer than 31 characters or with a control character."""
    lines = text.split("\n")
    if lines.pop() != "":
        return None, "the last line is not ended"
    if lines[:1] != [HEADERS[0]] or HEADERS[1] not in lines:
        return None, "not the two headers"
    split = lines.index(HEADERS[1])
    sections = []
    for section in (lines[1:split], lines[split + 1:]):
        names = []
        for number, line in enumerate(section):
            match = re.fullmatch(r"DevID #(\s?\d+) \[(.*)\]", line)
            if not match or match.group(1) != "%2d" % number:
                return None, "line %r out of order or malformed" % line
            name = match.group(2)
            if not name or len(name) > 31 or any(ord(ch) < 0x20 or 0x7f <= ord(ch) <= 0x9f for ch in name):
                return None, "name %r" % name
            names.append(name)
        sections.append(names)
    return sections, None


def check_hot_plug(archive):
    """(what, failures) for the listings made while seq_helper churned."""
    files = {member.name.split("/", 1)[1]: archive.extractfile(member).read()
             for member in archive.getmembers() if member.isfile()}
    steady, _ = parse_listing(files["steady"].decode("utf-8"))
    outputs = sorted((name for name in files if name.endswith(".out")), key=lambda n: int(n.split(".")[0]))
    malformed, foreign, failed, distinct = [], [], [], set()
    for name in outputs:
        run = name.split(".")[0]
        if files[run + ".status"] != b"0\n" or files[run + ".err"] != b"":
            failed.append((name, files[run + ".status"], files[run + ".err"]))
        encoding = "ascii" if name.split(".", 1)[1] == "C.out" else "utf-8"
        try:
            listing, why = parse_listing(files[name].decode(encoding))
        except UnicodeDecodeError as error:
            listing, why = None, str(error)
        if listing is None:
            malformed.append((name, why))
            continue
        distinct.add(files[name])
        # In the C locale each character beyond ASCII comes out as "?".
        expected = [[re.sub(r"[^\x00-\x7f]", "?", device) if encoding == "ascii" else device
                     for device in names] for names in steady]
        for section, (names, allowed) in enumerate(zip(listing, [("IN", "BOTH"), ("OUT", "BOTH")])):
            for device in names:
                tag = device.split(" ")[0]
                if tag in CHURN_TAGS and tag not in allowed or tag not in CHURN_TAGS and device not in expected[section]:
                    foreign.append((name, HEADERS[section], device))
    done = dict(zip(*[iter(files["helper"].decode().split()[-8:])] * 2))
    print("hot-plug: %d listings (%d different) while seq_helper churned: %s" % (
        len(outputs), len(distinct), files["helper"].decode().strip().splitlines()[-1]))
    return [
        ("hot-plug: a few hundred listings ran", [] if len(outputs) >= 200 else ["only %d" % len(outputs)]),
        ("hot-plug: ports and clients came and went", [k for k in ("created", "renamed", "deleted", "clients")
                                                      if int(done.get(k, 0)) == 0]),
        ("hot-plug: the listings saw them", [] if len(distinct) > 1 else ["every listing the same"]),
        ("hot-plug: every run exits 0 with stderr empty", failed[:5]),
        ("hot-plug: every listing well formed", malformed[:5]),
        ("hot-plug: every line a device of its section", foreign[:5]),
    ]


def median(values):
    values = sorted(values)
    return values[len(values) // 2]


def read_rounds(text, programs):
    """{program: [(wall, user, system) in ms, one per round]} from seq_helper interleave."""
    rounds = [[int(v) / 1000 for v in line.split()] for line in text.decode().splitlines()]
    return {program: [tuple(r[3 * i:3 * i + 3]) for r in rounds] for i, program in enumerate(programs)}


def medians(runs):
    """The median wall, user and system time of a program's runs."""
    return tuple(median(run[i] for run in runs) for i in range(3))


def ratio(runs, ours, peer):
    """The median over rounds of our wall time divided by the peer's in the same round."""
    return median(a[0] / b[0] for a, b in zip(runs[ours], runs[peer]))


PEERS = ["aconnect -l", "aconnect -i", "arecordmidi -l"]
# (size, ratio limit against aconnect -l, against arecordmidi -l)
TARGETS = {"small": (1.0, None), "medium": (1.0, None), "large": (0.5, 1.0), "max": (0.5, 1.0)}
IOCTLS_PER_PORT = 1.2


def bench(sections):
    before = "small-ioctls-zavotrin-before" in sections
    programs = ["zavotrin"] + (["zavotrin-before"] if before else []) + PEERS
    sizes = []
    for size in ("small", "medium", "large", "max"):
        listed = [p for p in ports_listed_by_aconnect(sections[size + "-aconnect-l.out"]) if p[0] != 0]
        runs = read_rounds(sections[size + "-runs"], programs)
        exact = sections[size + "-zavotrin.out"] == expected_listing(
            ports_listed_by_aconnect(sections[size + "-aconnect-i.out"]),
            ports_listed_by_aconnect(sections[size + "-aconnect-o.out"]), ascii_only=False) and \
            sections[size + "-zavotrin.err"] == b"0\n"
        ioctls = {program: int(sections[size + "-ioctls-" + program])
                  for program in ("zavotrin", "zavotrin-before", "aconnect")
                  if size + "-ioctls-" + program in sections}
        sizes.append((size, len(listed), runs, exact, ioctls))
    smallest = sizes[0]

    def per_port_more(size, program):
        return (size[4][program] - smallest[4][program]) / (size[1] - smallest[1])

    print("Runs interleaved in one QEMU guest (software emulation), median wall time of one run:")
    print()
    print("| ports | rounds | " + " | ".join("`%s`" % p for p in programs) + " |")
    print("|---:|---:|" + "---:|" * len(programs))
    for size, ports, runs, _, _ in sizes:
        print("| %d | %d | " % (ports, len(runs["zavotrin"])) +
              " | ".join("%.1f ms" % medians(runs[p])[0] for p in programs) + " |")
    for program in ["zavotrin"] + (["zavotrin-before"] if before else []):
        print()
        print("`%s` divided by each peer (median of the rounds' ratios); sequencer ioctls "
              "per port (strace):" % program)
        print()
        print("| ports | / `aconnect -l` | / `aconnect -i` | / `arecordmidi -l` | ioctls | per port | per port more |")
        print("|---:|---:|---:|---:|---:|---:|---:|")
        for size in sizes:
            _, ports, runs, _, ioctls = size
            print("| %d | " % ports + " | ".join("%.2f" % ratio(runs, program, p) for p in PEERS) +
                  " | %d | %.2f | %s |" % (ioctls[program], ioctls[program] / ports,
                                           "%.2f" % per_port_more(size, program) if size is not smallest else ""))
    print()
    print("Sequencer ioctls per port more of `aconnect -l`: " +
          ", ".join("%.2f" % per_port_more(size, "aconnect") for size in sizes[1:]))
    print()
    print("User and system CPU of one run (medians):")
    print()
    print("| ports | " + " | ".join("`%s` user / system" % p for p in programs) + " |")
    print("|---:|" + "---:|" * len(programs))
    for size, ports, runs, _, _ in sizes:
        print("| %d | " % ports + " | ".join("%.1f / %.1f ms" % medians(runs[p])[1:] for p in programs) + " |")
    print()
    for size, ports, _, exact, _ in sizes:
        print("%s: the listing at %d ports is the one aconnect -i and -o imply" % ("yes" if exact else "NO", ports))
    print()
    print("Targets:")
    for size in sizes:
        name, ports, runs, _, _ = size
        against_aconnect, against_arecordmidi = TARGETS[name]
        targets = [("aconnect -l", against_aconnect), ("arecordmidi -l", against_arecordmidi)]
        for peer, limit in targets:
            if limit is not None:
                measured = ratio(runs, "zavotrin", peer)
                print("  %s: at %d ports, %.2f x `%s` (at most %.1f)" % (
                    "met" if measured <= limit else "NOT MET", ports, measured, peer, limit))
        if size is not smallest:
            more = per_port_more(size, "zavotrin")
            print("  %s: at %d ports, %.2f ioctls per port more (at most %.1f)" % (
                "met" if more <= IOCTLS_PER_PORT else "NOT MET", ports, more, IOCTLS_PER_PORT))
    print()
    print("Start-up, whole runs of programs that stop at each step (interleaved, medians):")
    print()
    print("| program | wall | user | system |")
    print("|---|---:|---:|---:|")
    steps = ["busybox true (static)"] + ["probe-" + name for name in STARTUP_PROBES] + ["zavotrin"]
    startup = read_rounds(sections["startup-runs"], steps)
    for step in steps:
        print("| %s | %.1f ms | %.1f ms | %.1f ms |" % ((step,) + medians(startup[step])))
    opens = sections["opens"].decode().split()
    print()
    print("snd_seq_open and snd_seq_close in a running process, medians: %.2f ms reading the ALSA "
          "configuration files, %.2f ms with a configuration of one line" % (int(opens[0]) / 1000, int(opens[1]) / 1000))
    without = read_rounds(sections["no-sequencer-runs"], ["zavotrin", "true"])
    print("Without /dev/snd/seq, whole runs, medians: zavotrin %.1f ms, busybox true %.1f ms" % (
        medians(without["zavotrin"])[0], medians(without["true"])[0]))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("mode", choices=["test", "bench"])
    parser.add_argument("--zavotrin", required=True)
    parser.add_argument("--helper", required=True)
    parser.add_argument("--work-dir", required=True)
    parser.add_argument("--before")
    options = parser.parse_args()
    os.makedirs(options.work_dir, exist_ok=True)
    kernel = prepare_kernel(os.path.join(options.work_dir, "kernel"))
    probes = build_startup_probes(options.work_dir) if options.mode == "bench" else None
    image = build_initramfs(options.work_dir, kernel, options.zavotrin, options.helper, options.before, probes)
    sections = boot(options.work_dir, kernel, image, options.mode, MODE_SECONDS[options.mode])
    if options.mode == "bench":
        bench(sections)
        return 0
    return 0 if check(sections) else 1


if __name__ == "__main__":
    sys.exit(main())
