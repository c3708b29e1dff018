// The MIDI device functions under their Windows names, answered from one
// snapshot of the ALSA sequencer.
#include "sequencer_snapshot.h"

#include "port_direction.h"
#include "sequencer_messages.h"
#include "utf8_names.h"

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
 * Which ports count as devices, and in which directions: the one rule.
 * Hidden ports are none. A MIDI 2.0 endpoint's port carries the traffic of
 * all its groups, which have ports of their own: listed beside them it would
 * show one keyboard twice. A group without a function block is inactive;
 * kernels before 6.5 know no such bit and show it. Every group has its
 * endpoint's capabilities both ways, even one whose block only sends or only
 * receives; the kernel (6.5 on) gives the block's direction as the port's, and
 * kernels before leave it 0. Other ports are taken at their capabilities,
 * whatever direction they give.
 */
unsigned device_directions(const snd_seq_port_info_t *port)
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
		unsigned group_direction = port_direction(port);
		if (group_direction != 0)
			directions &= group_direction;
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

	snd_seq_port_info_alloca(&port);
	snd_seq_port_info_set_client(port, client);
	snd_seq_port_info_set_port(port, -1);
	/*
	 * The kernel hands out a client's ports in ascending order. From 6.5 it
	 * hides inactive ones from a query that does not ask for them; asking
	 * leaves them to our own rule, as on kernels that never hid them. Each
	 * answer overwrites the request, so it is asked again every time.
	 */
	for (;;) {
		snd_seq_port_info_set_capability(port, SND_SEQ_PORT_CAP_INACTIVE);
		if (snd_seq_query_next_port(seq, port) < 0)
			break;
		unsigned directions = device_directions(port);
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
