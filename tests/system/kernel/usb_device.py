# SPDX-FileCopyrightText: 2026 The Zavotrin developers
# SPDX-License-Identifier: MIT

"""The USB MIDI devices a test guest plugs in, and what must be seen of them.
The guest's init runs /bin/usb-midi-gadget for each file of
/etc/usb-midi-devices, in order, each on the next of dummy_hcd's device sides,
sends what it printed as the section usb-card, and lists the ports with
aconnect -i and -o (sections aconnect-i.out and aconnect-o.out).

Every row plugs in a MIDI 1.0 device; a row with usb_midi2 also the MIDI 2.0
devices of MIDI2_DEVICES, whose checks are in check_midi2_devices."""

import os
import re
import shutil

HERE = os.path.dirname(os.path.abspath(__file__))
# A product string that is not ASCII and names no real device. snd-usb-audio
# names the ports "PRODUCT MIDI n", cut to 31 bytes: this one leaves them whole.
PRODUCT = "Zavotrin Клавиши"
INPUTS, OUTPUTS = 2, 1
# What the devices need of the kernel, for kernel_modules.copy_modules; a card
# gets sequencer ports only if snd-seq-midi (snd-seq-ump-client for MIDI 2.0)
# is there before it.
MODULES = ["snd-seq-midi", "configfs", "libcomposite", "usb_f_midi", "dummy_hcd", "snd-usb-audio"]
MIDI2_MODULES = ["snd-seq-ump-client", "usb_f_midi2"]

# A MIDI 2.0 device's function blocks, one group each, the Nth on group N
# (port "Group N+1 (NAME)"): name, direction as f_midi2 takes it, from the
# computer's side (1: the device sends to it only, 2: it receives only, 3:
# both), is_midi1 (a MIDI 1.0 block), active.
MIDI2_BLOCKS = [("Keys", 3, 0, 1), ("Pads", 1, 0, 1), ("Lights", 2, 0, 1), ("Tape", 3, 1, 1),
                ("Spare", 3, 0, 0)]
# The same device twice: product (and endpoint name), the prefix of its
# blocks' names (for names of its own in the listing) and process_ump: 0 for a
# device that answers no UMP stream messages, whose blocks the computer learns
# from its USB descriptors only.
MIDI2_DEVICES = [("Zavotrin MIDI 2.0", "", 1), ("Zavotrin Old MIDI 2.0", "Old ", 0)]


def midi2_device(product, prefix, process_ump):
    attributes = [("process_ump", process_ump), ("iface_name", product), ("ep.0/ep_name", product)]
    for number, (name, direction, is_midi1, active) in enumerate(MIDI2_BLOCKS):
        block = "ep.0/block.%d/" % number
        attributes += [(block + "name", prefix + name), (block + "direction", direction),
                       (block + "first_group", number), (block + "is_midi1", is_midi1),
                       (block + "active", active)]
    return "midi2", product, attributes


def devices(row):
    """(function, product, [(attribute, value)]) for each device the row plugs in."""
    midi1 = ("midi", PRODUCT, [("in_ports", INPUTS), ("out_ports", OUTPUTS)])
    return [midi1] + ([midi2_device(*device) for device in MIDI2_DEVICES] if row.get("usb_midi2") else [])


def modules(row):
    return (MIDI2_MODULES if row.get("usb_midi2") else []) + MODULES


def install(root, row):
    """Puts the gadget script and the devices' descriptions into a guest's root."""
    os.makedirs(os.path.join(root, "bin"), exist_ok=True)
    shutil.copy(os.path.join(HERE, "usb-midi-gadget"), os.path.join(root, "bin"))
    folder = os.path.join(root, "etc", "usb-midi-devices")
    os.makedirs(folder)
    for number, (function, product, attributes) in enumerate(devices(row)):
        with open(os.path.join(folder, str(number)), "w", encoding="utf-8") as device:
            device.write("%s\n%s\n" % (function, product))
            device.writelines("%s %s\n" % attribute for attribute in attributes)


def ports_of(text, client_name):
    """How many ports the output of aconnect -i or -o lists for clients called
    client_name."""
    count, counting = 0, False
    for line in text.split(b"\n"):
        client = re.match(rb"client \d+: '(.*?)' ", line)
        if client:
            counting = client.group(1) == client_name
        elif counting and re.match(rb" +\d+ '", line):
            count += 1
    return count


def check(sections, expect):
    """The kernel's USB MIDI driver has the device and aconnect sees its ports,
    to which the listing checks then hold zavotrin."""
    product = PRODUCT.encode()
    expect("snd-usb-audio drives the USB MIDI device",
           b"USB-Audio - " + product in sections["usb-card"], True)
    expect("the USB device's inputs, as aconnect lists them",
           ports_of(sections["aconnect-i.out"], product), INPUTS)
    expect("the USB device's outputs, as aconnect lists them",
           ports_of(sections["aconnect-o.out"], product), OUTPUTS)


def midi2_sides(process_ump, direction, active):
    """The direction bits (1: the computer reads, 2: it writes) of a block's group
    port on the computer's client and on the gadget's own client, where the
    device's software sits and f_midi2 turns each direction round; 0 for an
    inactive group. A device that answers no UMP stream messages tells the
    computer its blocks by USB descriptors alone, which carry no activity:
    snd-usb-audio makes each of them an active block (snd_ump_block_new)."""
    turned = ((direction & 1) << 1) | ((direction & 2) >> 1)
    return (direction if active or not process_ump else 0), (turned if active else 0)

