// SPDX-FileCopyrightText: 2026 The Zavotrin developers
// SPDX-License-Identifier: MIT

// A sequencer of our own making behind libasound's names (and behind
// ump_queries.h, which stands in for getters older libasound lacks), for
// testing the Linux platform layer: ports and MIDI 2.0 function blocks that a
// test sets up, a way to make opening fail, and counts of the calls made.
#ifndef ZAVOTRIN_FAKE_ALSA_H
#define ZAVOTRIN_FAKE_ALSA_H

#include <cstddef>

struct fake_port {
	int client;
	int port;
	unsigned caps;
	unsigned type;
	const char *name;
	// What the kernel gives as the port's direction (6.5 on): fake_dir_* bits.
	unsigned direction = 0;
};

// A function block of a MIDI 2.0 client, as the client gave it to the kernel.
struct fake_block {
	int client;
	int block_id;
	unsigned first_group;
	unsigned group_count;
	unsigned direction;
};

struct fake_alsa_counts {
	int opens;
	int closes;
	int client_walk_steps;
	int port_walk_steps;
	// Port queries whose request did not ask for inactive ports too.
	int port_walk_steps_hiding_inactive;
	int port_lookups;
	int block_queries;
};

// The kernel's MIDI 2.0 bits, by value: Debian 12's alsa-lib headers lack them.
const unsigned fake_cap_inactive = 1u << 8;
const unsigned fake_cap_ump_endpoint = 1u << 9;
const unsigned fake_type_ump = 1u << 7;
const unsigned fake_dir_input = 1;
const unsigned fake_dir_output = 2;

// The client number of the lister itself.
const int fake_own_client = 130;

void fake_alsa_set_ports(const fake_port *ports, size_t count);
void fake_alsa_remove_port(int client, int port);
// The blocks of the clients that have any; any other client answers as a kernel
// before 6.5 does, with -ENOTTY.
void fake_alsa_set_blocks(const fake_block *blocks, size_t count);
// Whether the kernel hides inactive ports from a walk that does not ask for
// them, as from 6.5 on (the default), or shows them, as before.
void fake_alsa_hide_inactive(bool hide);
// A negative errno for snd_seq_open to fail with; 0 lets it succeed.
void fake_alsa_fail_open(int err);
// Makes snd_seq_close say so on stderr, for a test that watches a process end.
void fake_alsa_announce_close(bool announce);
fake_alsa_counts fake_alsa_calls(void);
void fake_alsa_reset_counts(void);

#endif
