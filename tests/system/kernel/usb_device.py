"""The USB MIDI device a test guest plugs in, and what must be seen of it. The
guest's init runs /bin/usb-midi-gadget with what /etc/usb-midi-device says
(first line: inputs and outputs; second: the product string), sends what it
printed as the section usb-card, and lists the ports with aconnect -i and -o
(sections aconnect-i.out and aconnect-o.out)."""

import os
import re
import shutil

HERE = os.path.dirname(os.path.abspath(__file__))
# A product string that is not ASCII and names no real device. snd-usb-audio
# names the ports "PRODUCT MIDI n", cut to 31 bytes: this one leaves them whole.
PRODUCT = "Zavotrin Клавиши"
INPUTS, OUTPUTS = 2, 1
# What the device needs of the kernel, for kernel_modules.copy_modules; the
# card gets sequencer ports only if snd-seq-midi is there before it.
MODULES = ["snd-seq-midi", "configfs", "libcomposite", "usb_f_midi", "dummy_hcd", "snd-usb-audio"]


def install(root):
    """Puts the gadget script and the device's description into a guest's root."""
    os.makedirs(os.path.join(root, "bin"), exist_ok=True)
    shutil.copy(os.path.join(HERE, "usb-midi-gadget"), os.path.join(root, "bin"))
    with open(os.path.join(root, "etc", "usb-midi-device"), "w", encoding="utf-8") as device:
        device.write("%d %d\n%s\n" % (INPUTS, OUTPUTS, PRODUCT))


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
