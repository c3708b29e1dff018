// SPDX-FileCopyrightText: 2026 The Zavotrin developers
// SPDX-License-Identifier: MIT

// The MIDI device functions under their Windows names, answered from one
// snapshot of the ALSA sequencer.
#include "sequencer_snapshot.h"

#include "sequencer_messages.h"
#include "ump_queries.h"
#include "utf8_names.h"

#include <cerrno>
#include <cstring>

// MIDI 2.0 names that alsa-lib only has from 1.2.10 on, with the kernel's values.
#ifndef SND_SEQ_PORT_CAP_INACTIVE
#define SND_SEQ_PORT_CAP_INACTIVE (1 << 8)
#endif
#ifndef SND_SEQ_PORT_CAP_UMP_ENDPOINT
#define SND_SEQ_PORT_CAP_UMP_ENDPOINT (1 << 9)
#endif
#ifndef SND_SEQ_PORT_TYPE_MIDI_UMP
#define SND_SEQ_PORT_TYPE_MIDI_UMP (1 << 7)
#endif

static_assert(sizeof(WCHAR) == 4, "a product name is cut by whole characters, one per WCHAR");
static_assert((port_name_bytes - 1) << 2 <= 0xFF,
	      "a name's length fits its record's first byte beside the directions");
static_assert((device_input | device_output) < 4,
	      "the directions fit below a name's length in a record's first byte");

namespace {

const unsigned input_caps = SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ;
const unsigned output_caps = SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE;

// A few megabytes at most, of which a listing touches only what its ports fill.
sequencer_snapshot devices;
bool devices_taken;

void ignore_alsa_error(const char *, int, const char *, int, const char *, ...)
{
}

/*
 * Read-only is all that queries need, and keeps a sequencer that landed on a
 * closed stdout's descriptor from taking our output.
 */
snd_seq_t *open_sequencer(void)
{
	snd_seq_t *seq;

	// libasound prints its own errors on stderr; what is worth saying, we say.
	snd_lib_error_set_handler(ignore_alsa_error);
	int err = snd_seq_open(&seq, "default", SND_SEQ_OPEN_INPUT, 0);
	if (err < 0) {
		say_why_sequencer_cannot_open(err, sequencer_device);
		return nullptr;
	}
	return seq;
}

/*
 * The directions of a MIDI 2.0 client's groups, as the kernel computes a
 * group port's: the union of those of the blocks that cover it. Asked of the
 * client once, at its first group port.
 */
struct client_groups {
	bool asked;
	bool have_blocks;
	unsigned char directions[max_ump_groups];
};

void take_group_directions(snd_seq_t *seq, int client, client_groups *groups)
{
	groups->asked = true;
	for (int id = 0; id < max_ump_blocks; id++) {
		ump_block block;
		int err = query_ump_block(seq, client, id, &block);
		if (err == -ENODEV)
			continue;
		if (err < 0)
			return;
		groups->have_blocks = true;
		if (block.first_group >= max_ump_groups ||
		    block.group_count > max_ump_groups - block.first_group)
			continue;
		for (unsigned group = block.first_group; group < block.first_group + block.group_count;
		     group++)
			groups->directions[group] |= block.direction & (device_input | device_output);
	}
}

/*
 * A group's direction from its client's blocks, which read the same to a
 * 32-bit program on a 64-bit kernel as to any other, unlike the port's own;
 * the port's own where the client gave no blocks (user-space clients need
 * not). Group n is port n + 1, as the kernel numbers them.
 */
unsigned group_direction(snd_seq_t *seq, const snd_seq_port_info_t *port, client_groups *groups)
{
	const snd_seq_addr_t *address = snd_seq_port_info_get_addr(port);

	if (!groups->asked)
		take_group_directions(seq, address->client, groups);
	if (groups->have_blocks && address->port >= 1 && address->port <= max_ump_groups)
		return groups->directions[address->port - 1];
	return port_direction(port);
}

/*
 * Which ports count as devices, and in which directions: the one rule.
 * Hidden ports are none. A MIDI 2.0 endpoint's port carries the traffic of
 * all its groups, which have ports of their own: listed beside them it would
 * show one keyboard twice. A group without a function block is inactive:
 * kernels from 6.5 on leave it out of a walk that does not ask for it, and
 * kernels before, which know no such bit, show a port a client marked so.
 * Every group has its endpoint's capabilities both ways, even one whose
 * blocks only send or only receive: its blocks' directions narrow them.
 * Other ports are taken at their capabilities, whatever direction they give.
 */
unsigned device_directions(snd_seq_t *seq, const snd_seq_port_info_t *port,
			   client_groups *groups)
{
	const unsigned not_devices = SND_SEQ_PORT_CAP_NO_EXPORT | SND_SEQ_PORT_CAP_UMP_ENDPOINT |
				     SND_SEQ_PORT_CAP_INACTIVE;
	const unsigned midi_types = SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_SYNTH |
				    SND_SEQ_PORT_TYPE_APPLICATION;
	unsigned caps = snd_seq_port_info_get_capability(port);
	unsigned type = snd_seq_port_info_get_type(port);
	if ((caps & not_devices) != 0 || (type & midi_types) == 0)
		return 0;
	unsigned directions = 0;
	if ((caps & input_caps) == input_caps)
		directions |= device_input;
	if ((caps & output_caps) == output_caps)
		directions |= device_output;
	if ((type & SND_SEQ_PORT_TYPE_MIDI_UMP) != 0) {
		unsigned from_blocks = group_direction(seq, port, groups);
		if (from_blocks != 0)
			directions &= from_blocks;
	}
	return directions;
}

void record_port(sequencer_snapshot *snapshot, const snd_seq_port_info_t *port,
		 unsigned directions)
{
	// The kernel ends every name within its field; a name without an end is cut there.
	const char *name = snd_seq_port_info_get_name(port);
	std::size_t length = strnlen(name, port_name_bytes - 1);
	char *record = snapshot->ports + snapshot->used;

	if (sizeof snapshot->ports - snapshot->used < length + 2)
		return;
	record[0] = static_cast<char>(length << 2 | directions);
	std::memcpy(record + 1, name, length);
	record[1 + length] = '\0';
	snapshot->used += length + 2;
	if (directions & device_input)
		snapshot->input_count++;
	if (directions & device_output)
		snapshot->output_count++;
}

void walk_ports_of_client(snd_seq_t *seq, int client, sequencer_snapshot *snapshot)
{
	snd_seq_port_info_t *port;
	client_groups groups = {};

	snd_seq_port_info_alloca(&port);
	snd_seq_port_info_set_client(port, client);
	snd_seq_port_info_set_port(port, -1);
	// The kernel hands out a client's ports in ascending order.
	while (snd_seq_query_next_port(seq, port) >= 0) {
		unsigned directions = device_directions(seq, port, &groups);
		if (directions != 0)
			record_port(snapshot, port, directions);
	}
}

// The first MIDI call takes the snapshot; the sequencer is not needed after it.
sequencer_snapshot *midi_devices(void)
{
	if (!devices_taken) {
		devices_taken = true;
		snd_seq_t *seq = open_sequencer();
		if (seq != nullptr) {
			take_sequencer_snapshot(seq, &devices);
			snd_seq_close(seq);
		}
	}
	return &devices;
}

// The record after the one at offset, whose first byte gives its name's length.
std::size_t next_record(const sequencer_snapshot *snapshot, std::size_t offset)
{
	return offset + 1 + static_cast<unsigned char>(snapshot->ports[offset]) / 4 + 1;
}

} // namespace

void take_sequencer_snapshot(snd_seq_t *seq, sequencer_snapshot *snapshot)
{
	snd_seq_client_info_t *client;
	int own_client = snd_seq_client_id(seq);

	snapshot->used = 0;
	snapshot->input_count = 0;
	snapshot->output_count = 0;
	snapshot->last_input = device_position{0, 0};
	snapshot->last_output = device_position{0, 0};
	snd_seq_client_info_alloca(&client);
	snd_seq_client_info_set_client(client, -1);
	while (snd_seq_query_next_client(seq, client) >= 0) {
		int id = snd_seq_client_info_get_client(client);
		if (id != SND_SEQ_CLIENT_SYSTEM && id != own_client)
			walk_ports_of_client(seq, id, snapshot);
	}
}

MMRESULT snapshot_device_name(sequencer_snapshot *snapshot, unsigned direction,
			      UINT_PTR device_id, WCHAR (&name)[MAXPNAMELEN])
{
	UINT count = direction == device_input ? snapshot->input_count : snapshot->output_count;
	device_position *last =
		direction == device_input ? &snapshot->last_input : &snapshot->last_output;

	if (device_id >= count)
		return MMSYSERR_BADDEVICEID;
	// The listing asks in order: from the last device found, the next is near.
	device_position at = device_id >= last->device_id ? *last : device_position{0, 0};
	for (;;) {
		if ((snapshot->ports[at.offset] & direction) != 0) {
			if (at.device_id == device_id)
				break;
			at.device_id++;
		}
		at.offset = next_record(snapshot, at.offset);
	}
	*last = at;
	decode_port_name(snapshot->ports + at.offset + 1, name, MAXPNAMELEN - 1);
	return MMSYSERR_NOERROR;
}

UINT midiInGetNumDevs(void)
{
	return midi_devices()->input_count;
}

MMRESULT midiInGetDevCapsW(UINT_PTR device_id, LPMIDIINCAPSW caps, UINT caps_size)
{
	if (caps == nullptr || caps_size < sizeof *caps)
		return MMSYSERR_INVALPARAM;
	return snapshot_device_name(midi_devices(), device_input, device_id, caps->szPname);
}

UINT midiOutGetNumDevs(void)
{
	return midi_devices()->output_count;
}

MMRESULT midiOutGetDevCapsW(UINT_PTR device_id, LPMIDIOUTCAPSW caps, UINT caps_size)
{
	if (caps == nullptr || caps_size < sizeof *caps)
		return MMSYSERR_INVALPARAM;
	return snapshot_device_name(midi_devices(), device_output, device_id, caps->szPname);
}
