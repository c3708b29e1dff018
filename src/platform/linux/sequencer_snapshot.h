// SPDX-FileCopyrightText: 2026 The Zavotrin developers
// SPDX-License-Identifier: MIT

// The MIDI devices of this machine: one walk over the ALSA sequencer, taken at
// the process's first MIDI call and answering every later one, so that a
// listing shows one moment even while ports come and go.
#ifndef ZAVOTRIN_SEQUENCER_SNAPSHOT_H
#define ZAVOTRIN_SEQUENCER_SNAPSHOT_H

#include "platform.h"
#include "utf8_names.h"

#include <alsa/asoundlib.h>
#include <cstddef>

// The kernel's limits: 192 clients of at most 254 ports each.
constexpr unsigned max_sequencer_ports = 192 * 254;

// The directions a device port is listed in: the kernel's own port direction
// bits, which leave the rest of a byte for a name's length.
enum : unsigned char {
	device_input = 1,
	device_output = 2,
};

// Where the last name looked up was, so that asking for the devices of one
// direction in order costs one step each, not a walk from the start.
struct device_position {
	UINT device_id;
	std::size_t offset;
};

/*
 * Each device port once, even one that is both an input and an output, in
 * order of client and then port: a byte of its name's length (at most 63)
 * times 4 and its directions, then its name as the kernel gave it, terminator
 * included. The pool is sized for the most ports of the longest names; only
 * the pages a walk fills are ever touched.
 */
struct sequencer_snapshot {
	char ports[max_sequencer_ports * (1 + port_name_bytes)];
	std::size_t used;
	UINT input_count;
	UINT output_count;
	device_position last_input;
	device_position last_output;
};

/*
 * Records every port of seq that is a device, in order of client and then port:
 * one query per client and one per port, and for a client with MIDI 2.0 groups
 * one per function block it may have. A device is a port other programs may
 * connect to in that direction; the System client's ports, the walker's own,
 * hidden ports, ports that carry no MIDI, and a MIDI 2.0 endpoint's own port
 * and inactive groups are none, and a MIDI 2.0 group is a device only in the
 * directions of its function blocks.
 */
void take_sequencer_snapshot(snd_seq_t *seq, sequencer_snapshot *snapshot);

/*
 * Device number device_id among the snapshot's inputs (device_input) or outputs
 * (device_output): its name decoded and cut to what a product name holds, into
 * name. MMSYSERR_BADDEVICEID, name untouched, past the last.
 */
MMRESULT snapshot_device_name(sequencer_snapshot *snapshot, unsigned direction,
			      UINT_PTR device_id, WCHAR (&name)[MAXPNAMELEN]);

#endif
