# SPDX-FileCopyrightText: 2026 The Zavotrin developers
# SPDX-License-Identifier: MIT

"""The checks of a guest's test mode over the sections it sent: the listings of
the test ports, a MIDI 2.0 endpoint and the USB devices as aconnect and the
kernel report them, in each locale, with arguments and unprivileged; on a row
with usb_midi2, each MIDI 2.0 device's groups in the directions they have; the
listings while ports come and go (hot_plug); and the listing at the kernel's
limit of ports."""

import codecs
import io
import re
import tarfile

from hot_plug import check_hot_plug, parse_listing
import kernel_build
import usb_device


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


# The test helper's MIDI 2.0 client: an endpoint's own port and groups, the
# second inactive (see seq_helper's ports).
ENDPOINT, GROUP, INACTIVE_GROUP = b"MIDI 2.0", b"Group 1 (Zavotrin)", b"Group 2 (Zavotrin)"

# The kernel's port bits (include/uapi/sound/asequencer.h; MIDI 2.0's from 6.5 on).
CAP_INACTIVE, CAP_UMP_ENDPOINT = 1 << 8, 1 << 9
MIDI_TYPES = (1 << 1) | (1 << 10) | (1 << 20)  # MIDI_GENERIC, SYNTH, APPLICATION
TYPE_MIDI_UMP = 1 << 7
DIR_INPUT, DIR_OUTPUT = 1, 2


def port_records(text):
    """{(client, port): (capability, type, direction, name)} from seq_helper
    query's port lines, as the port records say, inactive ports included."""
    ports = {}
    for line in text.split(b"\n"):
        fields = line.split(b" ", 5)
        if len(fields) == 6 and fields[0] != b"block":
            ports[int(fields[0]), int(fields[1])] = tuple(int(f, 16) for f in fields[2:5]) + (fields[5],)
    return ports


def function_blocks(text):
    """{client: [(direction, active, first group, groups)]} of each MIDI 2.0
    client's function blocks, in the order of their numbers, from seq_helper
    query's block lines."""
    blocks = {}
    for line in text.split(b"\n"):
        fields = line.split(b" ")
        if fields[0] == b"block" and len(fields) == 7:
            blocks.setdefault(int(fields[1]), []).append(
                (int(fields[3], 16), int(fields[4]), int(fields[5]), int(fields[6])))
    return blocks


def group_directions(blocks):
    """The direction of each of a client's 16 groups as the kernel gives its
    port (snd_ump_update_group_attrs, seq_ump_client.c's fill_port_info): those
    of every block on the group, active or not, together; a block reaching past
    the 16th group ends the count. The UMP directions have the port
    directions' bits."""
    directions = [0] * 16
    for direction, _, first, count in blocks:
        if first + count > 16:
            break
        for group in range(first, first + count):
            directions[group] |= direction if direction <= DIR_INPUT | DIR_OUTPUT else 0
    return directions


def kernel_ports(text):
    """port_records, with the direction of a MIDI 2.0 group port (port N + 1
    for group N) on a client with function blocks the one the kernel derives
    from them: the record's own is a wrong byte for a 32-bit program on a
    64-bit kernel (seq_compat.c copies the record by its layout before 6.5)."""
    ports = port_records(text)
    for client, blocks in function_blocks(text).items():
        directions = group_directions(blocks)
        for (owner, port), (capability, port_type, _, name) in ports.items():
            if owner == client and port_type & TYPE_MIDI_UMP and 1 <= port <= 16:
                ports[owner, port] = (capability, port_type, directions[port - 1], name)
    return ports


def is_device(facts, direction_bit):
    """Whether a port that aconnect lists as an input (direction_bit DIR_INPUT)
    or an output (DIR_OUTPUT) is one: a MIDI port, neither a MIDI 2.0 endpoint's
    own port nor an inactive group, and a MIDI 2.0 group only in the directions
    the kernel gives it. Every port gets a direction from 6.5 on, the one its
    capabilities imply if its client gave none (seq_ports.c); only a group's
    may differ from its capabilities, which are its endpoint's
    (seq_ump_client.c, fill_port_info)."""
    capability, port_type, direction, _ = facts
    if capability & (CAP_UMP_ENDPOINT | CAP_INACTIVE) or not port_type & MIDI_TYPES:
        return False
    return not (port_type & TYPE_MIDI_UMP and direction) or bool(direction & direction_bit)


def product_name(raw):
    """A port name as zavotrin should print it: a character cut short at the end
    of a name of ALSA's full 63 bytes left out; each byte that starts no UTF-8
    character, each control character, line or paragraph separator and direction
    control as U+FFFD; at most 31 characters."""
    name = codecs.getincrementaldecoder("utf-8")("surrogateescape").decode(raw, final=len(raw) < 63)
    name = "".join("\ufffd" if "\udc80" <= ch <= "\udcff" or ord(ch) < 0x20 or 0x7f <= ord(ch) <= 0x9f
                   or "\u2028" <= ch <= "\u202e" or "\u2066" <= ch <= "\u2069" else ch for ch in name)
    return name[:31]


def expected_listing(input_ports, output_ports, kernel, ascii_only):
    """The listing of the ports aconnect -i and -o reported, as the kernel
    describes them (kernel_ports): the System client's are no devices."""
    def lines(ports, direction_bit):
        out = []
        devices = sorted(p for p in ports if p[0] != 0 and is_device(kernel[p[:2]], direction_bit))
        for number, (_, _, raw) in enumerate(devices):
            name = product_name(raw)
            if ascii_only:
                name = "".join(ch if ord(ch) < 0x80 else "?" for ch in name)
            out.append("DevID #%2d [%s]\n" % (number, name))
        return out
    text = "MIDI Input Devices:\n" + "".join(lines(input_ports, DIR_INPUT)) + \
        "MIDI Output Devices:\n" + "".join(lines(output_ports, DIR_OUTPUT))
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
    kernel = kernel_ports(sections["ports.out"])
    print(sections["asound-cards"].decode("utf-8", "replace"))
    print(sections["aconnect-l.out"].decode("utf-8", "replace"))
    listed = expected_listing(inputs, outputs, kernel, ascii_only=False)
    print(listed.decode("utf-8"))
    usb_device.check(sections, expect)
    expect("the guest has enough inputs for two-digit numbers", b"DevID #10 [" in listed, True)
    clefs = ("[" + "\U0001D11E" * 15 + "]").encode()
    expect("a name cut by ALSA inside a character is listed without it", clefs in listed, True)
    expect("a name's own trailing spaces are kept", b"[Ends in two spaces  ]" in listed, True)
    for run_name, ascii_only in [("utf8", False), ("c", True), ("args", False)]:
        expect(run_name + ": listing as aconnect reports the ports", sections[run_name + ".out"],
               expected_listing(inputs, outputs, kernel, ascii_only))
        expect(run_name + ": stderr empty", sections[run_name + ".err"], b"")
        expect(run_name + ": exit status 0", sections[run_name + ".status"], b"0\n")
    expect("unprivileged: the two headers", sections["unprivileged.out"],
           b"MIDI Input Devices:\nMIDI Output Devices:\n")
    expect("unprivileged: one line on stderr", sections["unprivileged.err"],
           b"zavotrin: cannot open the ALSA sequencer: Permission denied\n")
    expect("unprivileged: exit status 0", sections["unprivileged.status"], b"0\n")
    check_midi2(sections, inputs, expect)


def check_midi2(sections, inputs, expect):
    """A user client's MIDI 2.0 endpoint port, made as alsa-lib makes one, is
    left out and its group listed. A kernel may refuse such a port: then the
    check names the refusal, and what the kernel answered, instead of passing
    over it."""
    answer = re.search(rb"^endpoint refused: (.*)$", sections["helper-ports"], re.M)
    if answer:
        expect("MIDI 2.0: the kernel takes a user client's endpoint port (it answered %s)"
               % answer.group(1).decode(), True, False)
    else:
        expect("MIDI 2.0: aconnect lists the test endpoint port", ENDPOINT in [p[2] for p in inputs], True)
    kernel = kernel_ports(sections["ports.out"])
    expect("MIDI 2.0: the kernel has the inactive group, marked inactive",
           [facts[0] & CAP_INACTIVE for facts in kernel.values() if facts[3] == INACTIVE_GROUP], [CAP_INACTIVE])
    utf8 = sections["utf8.out"]
    expect("MIDI 2.0: the endpoint's group is listed", b"[" + GROUP + b"]" in utf8, True)
    expect("MIDI 2.0: the endpoint port is not", b"[" + ENDPOINT + b"]" in utf8, False)
    expect("MIDI 2.0: the inactive group is not", b"[" + INACTIVE_GROUP + b"]" in utf8, False)


def check_midi2_devices(sections, kernel, expect, records_true):
    """Each MIDI 2.0 device's groups, on the computer's client and the gadget's,
    are listed by their kernel names and only in the directions their blocks
    have; no inactive group is. kernel: kernel_ports. records_true: the port
    records' directions are the kernel's own (the programs are of the
    kernel's architecture), and so must agree with those kernel_ports derives
    from the blocks."""
    listing, why = parse_listing(sections["utf8.out"].decode("utf-8"))
    if listing is None:
        expect("MIDI 2.0 devices: the listing is well formed", why, None)
        return
    records = port_records(sections["ports.out"])
    print("The kernel's MIDI 2.0 ports (client port capability type direction, the record's, name):")
    for (client, port), (capability, port_type, direction, name) in sorted(kernel.items()):
        if port_type & TYPE_MIDI_UMP:
            print("  %d %d %#x %#x %d %d %s" % (client, port, capability, port_type, direction,
                                                records[client, port][2], name.decode("utf-8", "replace")))
    print("Their clients' function blocks (client: direction active first_group groups):")
    for client, blocks in sorted(function_blocks(sections["ports.out"]).items()):
        print("  %d: %s" % (client, blocks))
    for product, prefix, process_ump in usb_device.MIDI2_DEVICES:
        for number, (name, direction, _, active) in enumerate(usb_device.MIDI2_BLOCKS):
            port = "Group %d (%s%s)" % (number + 1, prefix, name)
            sides = usb_device.midi2_sides(process_ump, direction, active)
            expected = [sum(1 for side in sides if side & bit) for bit in (1, 2)]
            expect("%s: %s as an input and as an output, %r times" % (product, port, expected),
                   [section.count(port) for section in listing], expected)
            inactive = [facts[3] for facts in kernel.values()
                        if facts[3] == port.encode() and facts[0] & CAP_INACTIVE]
            expect("%s: the kernel has %s inactive %d times" % (product, port, sides.count(0)),
                   len(inactive), sides.count(0))
    endpoints = [facts for facts in kernel.values() if facts[0] & CAP_UMP_ENDPOINT]
    expect("MIDI 2.0 devices: the kernel has an endpoint port on each device's two clients",
           len(endpoints) >= 2 * len(usb_device.MIDI2_DEVICES), True)
    # Without them the directions would silently be the port records' again.
    blocks = function_blocks(sections["ports.out"])
    expect("MIDI 2.0 devices: the kernel tells the function blocks of each device's two clients",
           len(blocks) >= 2 * len(usb_device.MIDI2_DEVICES), True)
    if records_true:
        expect("MIDI 2.0 devices: each group's direction is the one its client's blocks give",
               [(address, records[address][2], facts[2]) for address, facts in sorted(kernel.items())
                if address[0] in blocks and records[address][2] != facts[2]], [])


def check_device_policy(sections, expect):
    """Refused by a device cgroup, the open fails with EPERM after the file mode
    let root in: the line names a device policy and no group, and the two
    lists are still printed, empty, with status 0."""
    expect("device policy: the two headers", sections["device-policy.out"],
           b"MIDI Input Devices:\nMIDI Output Devices:\n")
    expect("device policy: one line on stderr, naming a device policy", sections["device-policy.err"],
           b"zavotrin: cannot open the ALSA sequencer: Operation not permitted; a device policy keeps"
           b" /dev/snd/seq closed to this program (a container, a sandbox or systemd's DevicePolicy)\n")
    expect("device policy: exit status 0", sections["device-policy.status"], b"0\n")


def check_at_limit(sections, expect):
    """The listing at the kernel's limit of ports."""
    max_ports = [p for p in ports_listed_by_aconnect(sections["max-aconnect-l.out"]) if p[0] >= 128]
    expect("at the limit: the user clients hold 63 x 254 ports", len(max_ports), 63 * 254)
    # Some 32,000 lines: the count and the first line that differs say enough.
    listed = sections["max-zavotrin.out"].split(b"\n")
    implied = expected_listing(ports_listed_by_aconnect(sections["max-aconnect-i.out"]),
                               ports_listed_by_aconnect(sections["max-aconnect-o.out"]),
                               kernel_ports(sections["max-ports.out"]), ascii_only=False).split(b"\n")
    expect("at the limit: listing as aconnect reports the ports",
           (len(listed), next((pair for pair in zip(listed, implied) if pair[0] != pair[1]), None)),
           (len(implied), None))
    expect("at the limit: stderr empty, exit status 0", sections["max-zavotrin.err"], b"0\n")


def check(sections, row):
    """Runs every check of the row's guest, printing each outcome; True if all passed."""
    expect, results = checker()
    check_listings(sections, expect)
    if row.get("usb_midi2"):
        check_midi2_devices(sections, kernel_ports(sections["ports.out"]), expect,
                            kernel_build.kernel_architecture(row) == row["architecture"])
    if row.get("device_cgroup"):
        check_device_policy(sections, expect)
    for what, failures in check_hot_plug(tarfile.open(fileobj=io.BytesIO(sections["hotplug.tar"]))):
        expect(what, failures, [])
    check_at_limit(sections, expect)
    print("%d passed, %d failed" % (results().count(True), results().count(False)))
    return all(results())
