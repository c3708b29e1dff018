// The MIDI device functions under their Windows names, answered from one
// snapshot of the ALSA sequencer.
#include "sequencer_snapshot.h"

#include "utf8_names.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

// MIDI 2.0 names that alsa-lib only has from 1.2.10 on, with the kernel's values.
#ifndef SND_SEQ_PORT_CAP_INACTIVE
#define SND_SEQ_PORT_CAP_INACTIVE (1 << 8)
#endif
#ifndef SND_SEQ_PORT_CAP_UMP_ENDPOINT
#define SND_SEQ_PORT_CAP_UMP_ENDPOINT (1 << 9)
#endif

static_assert(sizeof(WCHAR) == 4, "a product name is cut by whole characters, one per WCHAR");
static_assert(max_sequencer_ports <= UINT16_MAX + 1u, "a device's index fits its table");

namespace {

const unsigned input_caps = SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ;
const unsigned output_caps = SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE;

// Several megabytes at most, of which a listing touches only what its ports fill.
sequencer_snapshot devices;
bool devices_taken;

void ignore_alsa_error(const char *, int, const char *, int, const char *, ...)
{
}

// No sequencer on this machine at all: not worth a word, there is simply nothing to list.
bool is_missing_sequencer(int err)
{
	return err == -ENOENT || err == -ENODEV || err == -ENXIO;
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
		if (!is_missing_sequencer(err))
			std::fprintf(stderr, "zavotrin: cannot open the ALSA sequencer: %s\n",
				     snd_strerror(err));
		return nullptr;
	}
	return seq;
}

bool carries_midi(const snd_seq_port_info_t *port)
{
	const unsigned midi_types = SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_SYNTH |
				    SND_SEQ_PORT_TYPE_APPLICATION;
	return (snd_seq_port_info_get_type(port) & midi_types) != 0;
}

/*
 * Which ports count as devices. Hidden ports are none. A MIDI 2.0 endpoint's
 * port carries the traffic of all its groups, which have ports of their own:
 * listed beside them it would show one keyboard twice. A group without a
 * function block is inactive; kernels before 6.5 know no such bit and show it.
 */
bool is_device(const snd_seq_port_info_t *port)
{
	const unsigned not_devices = SND_SEQ_PORT_CAP_NO_EXPORT | SND_SEQ_PORT_CAP_UMP_ENDPOINT |
				     SND_SEQ_PORT_CAP_INACTIVE;
	return (snd_seq_port_info_get_capability(port) & not_devices) == 0 && carries_midi(port);
}

void record_port(sequencer_snapshot *snapshot, const snd_seq_port_info_t *port, bool input,
		 bool output)
{
	UINT index = snapshot->port_count++;

	decode_port_name(snd_seq_port_info_get_name(port), snapshot->names[index], MAXPNAMELEN - 1);
	if (input)
		snapshot->inputs[snapshot->input_count++] = static_cast<std::uint16_t>(index);
	if (output)
		snapshot->outputs[snapshot->output_count++] = static_cast<std::uint16_t>(index);
}

void walk_ports_of_client(snd_seq_t *seq, int client, sequencer_snapshot *snapshot)
{
	snd_seq_port_info_t *port;

	snd_seq_port_info_alloca(&port);
	snd_seq_port_info_set_client(port, client);
	snd_seq_port_info_set_port(port, -1);
	// The kernel hands out a client's ports in ascending order.
	while (snd_seq_query_next_port(seq, port) >= 0) {
		if (!is_device(port))
			continue;
		unsigned caps = snd_seq_port_info_get_capability(port);
		bool input = (caps & input_caps) == input_caps;
		bool output = (caps & output_caps) == output_caps;
		if ((input || output) && snapshot->port_count < max_sequencer_ports)
			record_port(snapshot, port, input, output);
	}
}

// The first MIDI call takes the snapshot; the sequencer is not needed after it.
const sequencer_snapshot *midi_devices(void)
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

MMRESULT copy_device_name(const std::uint16_t *table, UINT count, UINT_PTR device_id,
			  WCHAR *name)
{
	if (device_id >= count)
		return MMSYSERR_BADDEVICEID;
	std::memcpy(name, devices.names[table[device_id]], sizeof devices.names[0]);
	return MMSYSERR_NOERROR;
}

} // namespace

void take_sequencer_snapshot(snd_seq_t *seq, sequencer_snapshot *snapshot)
{
	snd_seq_client_info_t *client;
	int own_client = snd_seq_client_id(seq);

	snapshot->port_count = 0;
	snapshot->input_count = 0;
	snapshot->output_count = 0;
	snd_seq_client_info_alloca(&client);
	snd_seq_client_info_set_client(client, -1);
	while (snd_seq_query_next_client(seq, client) >= 0) {
		int id = snd_seq_client_info_get_client(client);
		if (id != SND_SEQ_CLIENT_SYSTEM && id != own_client)
			walk_ports_of_client(seq, id, snapshot);
	}
}

UINT midiInGetNumDevs(void)
{
	return midi_devices()->input_count;
}

MMRESULT midiInGetDevCapsW(UINT_PTR device_id, LPMIDIINCAPSW caps, UINT caps_size)
{
	if (caps == nullptr || caps_size < sizeof *caps)
		return MMSYSERR_INVALPARAM;
	const sequencer_snapshot *snapshot = midi_devices();
	return copy_device_name(snapshot->inputs, snapshot->input_count, device_id, caps->szPname);
}

UINT midiOutGetNumDevs(void)
{
	return midi_devices()->output_count;
}

MMRESULT midiOutGetDevCapsW(UINT_PTR device_id, LPMIDIOUTCAPSW caps, UINT caps_size)
{
	if (caps == nullptr || caps_size < sizeof *caps)
		return MMSYSERR_INVALPARAM;
	const sequencer_snapshot *snapshot = midi_devices();
	return copy_device_name(snapshot->outputs, snapshot->output_count, device_id,
				caps->szPname);
}
