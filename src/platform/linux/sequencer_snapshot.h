// The MIDI devices of this machine: one walk over the ALSA sequencer, taken at
// the process's first MIDI call and answering every later one, so that a
// listing shows one moment even while ports come and go.
#ifndef ZAVOTRIN_SEQUENCER_SNAPSHOT_H
#define ZAVOTRIN_SEQUENCER_SNAPSHOT_H

#include "platform.h"

#include <alsa/asoundlib.h>
#include <cstdint>

// The kernel's limits: 192 clients of at most 254 ports each.
constexpr unsigned max_sequencer_ports = 192 * 254;

struct sequencer_snapshot {
	// Each device port once, even one that is both an input and an output;
	// its name decoded and cut to what a product name holds.
	WCHAR names[max_sequencer_ports][MAXPNAMELEN];
	UINT port_count;
	// Indexes into names, in device number order.
	std::uint16_t inputs[max_sequencer_ports];
	UINT input_count;
	std::uint16_t outputs[max_sequencer_ports];
	UINT output_count;
};

/*
 * Records every port of seq that is a device, in order of client and then port:
 * one query per client and one per port. A device is a port other programs may
 * connect to in that direction; the System client's ports, the walker's own,
 * hidden ports, ports that carry no MIDI, and a MIDI 2.0 endpoint's own port
 * and inactive groups are none.
 */
void take_sequencer_snapshot(snd_seq_t *seq, sequencer_snapshot *snapshot);

#endif
