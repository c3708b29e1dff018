# SPDX-FileCopyrightText: 2026 The Zavotrin developers
# SPDX-License-Identifier: MIT

"""The hot-plug check: listings made while seq_helper churn creates, renames and
deletes ports and opens and closes clients must each be well formed and show
only devices of their section."""

import re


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
