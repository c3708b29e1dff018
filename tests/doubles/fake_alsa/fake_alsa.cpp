// SPDX-FileCopyrightText: 2026 The Zavotrin developers
// SPDX-License-Identifier: MIT

#include "fake_alsa.h"

#include "ump_queries.h"

#include <alsa/asoundlib.h>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

// Answers libasound's sequencer calls, and the two queries of ump_queries.h, from arrays that a
// test fills beforehand. A walk goes on from the client or port number left in the caller's info
// record, and each step scans the whole port array for the next higher number, so the order in
// which a test lists its ports does not matter. Opening, closing, walking and looking up also add
// to one shared set of counts, which a test can reset and read around the code it watches. The
// handle carries no state: what a test sets outlasts a close and holds until it is set again.
struct _snd_seq {
	int unused;
};

struct _snd_seq_client_info {
	int client;
};

// Both the request and the answer of a port walk: client, port and caps are read as the caller
// left them, then overwritten with those of the port found.
struct _snd_seq_port_info {
	int client;
	int port;
	snd_seq_addr_t addr;
	unsigned caps;
	unsigned type;
	unsigned direction;
	char name[64];
};

namespace {

const size_t max_ports = 60000;

fake_port ports[max_ports];
size_t port_count;
// 192 * 32 = 6144 entries in one flat table; each names its client, so one client's blocks need
// not lie together.
fake_block blocks[192 * max_ump_blocks];
size_t block_count;
int open_error;
bool hide_inactive = true;
bool announce_close;
fake_alsa_counts counts;
snd_seq_t the_sequencer;
snd_lib_error_handler_t error_handler;

void copy_port(const fake_port &from, snd_seq_port_info_t *to)
{
	to->client = from.client;
	to->port = from.port;
	// An address has one byte for each number, so a client 300 would read as 44 here while
	// to->client keeps 300.
	to->addr.client = static_cast<unsigned char>(from.client);
	to->addr.port = static_cast<unsigned char>(from.port);
	to->caps = from.caps;
	to->type = from.type;
	to->direction = from.direction;
	// Cuts a longer name to 63 bytes and a terminator, even in the middle of a UTF-8 character,
	// which is the case decode_port_name allows for.
	std::snprintf(to->name, sizeof to->name, "%s", from.name);
}

} // namespace

// The entries are copied but their names are not: each name pointer must stay valid for as long as
// its port is set.
void fake_alsa_set_ports(const fake_port *new_ports, size_t count)
{
	port_count = count < max_ports ? count : max_ports;
	for (size_t i = 0; i < port_count; i++)
		ports[i] = new_ports[i];
}

void fake_alsa_remove_port(int client, int port)
{
	for (size_t i = 0; i < port_count; i++) {
		if (ports[i].client == client && ports[i].port == port) {
			// The last port fills the gap, which changes the array's order but not the walks,
			// since they go by number.
			ports[i] = ports[--port_count];
			return;
		}
	}
}

void fake_alsa_set_blocks(const fake_block *new_blocks, size_t count)
{
	block_count = count < sizeof blocks / sizeof blocks[0] ? count : sizeof blocks / sizeof blocks[0];
	for (size_t i = 0; i < block_count; i++)
		blocks[i] = new_blocks[i];
}

void fake_alsa_hide_inactive(bool hide)
{
	hide_inactive = hide;
}

void fake_alsa_fail_open(int err)
{
	open_error = err;
}

void fake_alsa_announce_close(bool announce)
{
	announce_close = announce;
}

fake_alsa_counts fake_alsa_calls(void)
{
	return counts;
}

void fake_alsa_reset_counts(void)
{
	counts = fake_alsa_counts{};
}

int snd_lib_error_set_handler(snd_lib_error_handler_t handler)
{
	error_handler = handler;
	return 0;
}

// Takes an errno with either sign, as libasound's calls return it negated: -2 and 2 give the same
// words.
const char *snd_strerror(int errnum)
{
	return std::strerror(errnum < 0 ? -errnum : errnum);
}

int snd_seq_open(snd_seq_t **handle, const char *, int, int)
{
	// Counted before the failure check, so an open that fails counts too.
	counts.opens++;
	if (open_error != 0) {
		// As libasound does: a complaint through the error handler, stderr by default.
		if (error_handler != nullptr)
			error_handler("seq_hw.c", 1, "snd_seq_hw_open", open_error,
				      "open /dev/snd/seq failed");
		else
			std::fputs("ALSA lib seq_hw.c: open /dev/snd/seq failed\n", stderr);
		// *handle is left as it was, so the caller has nothing to close.
		return open_error;
	}
	*handle = &the_sequencer;
	return 0;
}

int snd_seq_close(snd_seq_t *)
{
	counts.closes++;
	if (announce_close)
		std::fputs("sequencer closed\n", stderr);
	return 0;
}

int snd_seq_client_id(snd_seq_t *)
{
	return fake_own_client;
}

size_t snd_seq_client_info_sizeof(void)
{
	return sizeof(snd_seq_client_info_t);
}

size_t snd_seq_port_info_sizeof(void)
{
	return sizeof(snd_seq_port_info_t);
}

void snd_seq_client_info_set_client(snd_seq_client_info_t *info, int client)
{
	info->client = client;
}

int snd_seq_client_info_get_client(const snd_seq_client_info_t *info)
{
	return info->client;
}

// Like the kernel: the client with the lowest number above the one given.
int snd_seq_query_next_client(snd_seq_t *, snd_seq_client_info_t *info)
{
	int next = INT_MAX;

	counts.client_walk_steps++;
	// A client exists here only through its ports. With ports on clients 130, 14 and 20, a walk
	// from -1 gives 14, 20, 130 and then -ENOENT, each client once however many ports it has.
	for (size_t i = 0; i < port_count; i++) {
		if (ports[i].client > info->client && ports[i].client < next)
			next = ports[i].client;
	}
	if (next == INT_MAX)
		return -ENOENT;
	info->client = next;
	return 0;
}

void snd_seq_port_info_set_client(snd_seq_port_info_t *info, int client)
{
	info->client = client;
}

void snd_seq_port_info_set_port(snd_seq_port_info_t *info, int port)
{
	info->port = port;
}

void snd_seq_port_info_set_capability(snd_seq_port_info_t *info, unsigned int capability)
{
	info->caps = capability;
}

// Like the kernel from 6.5: inactive ports only for a request with the inactive
// bit; before, every port.
int snd_seq_query_next_port(snd_seq_t *, snd_seq_port_info_t *info)
{
	const fake_port *next = nullptr;
	bool show_inactive = !hide_inactive || (info->caps & fake_cap_inactive) != 0;

	// The step that finds nothing counts as well: walking a client with three visible ports to its
	// end takes four.
	counts.port_walk_steps++;
	if (!show_inactive)
		counts.port_walk_steps_hiding_inactive++;
	for (size_t i = 0; i < port_count; i++) {
		if ((ports[i].caps & fake_cap_inactive) != 0 && !show_inactive)
			continue;
		// Strictly above the number given, so a walk has to start from port -1 to include port 0.
		if (ports[i].client == info->client && ports[i].port > info->port &&
		    (next == nullptr || ports[i].port < next->port))
			next = &ports[i];
	}
	if (next == nullptr)
		return -ENOENT;
	// This replaces the request's capability bits with the port's own, so a caller that wants
	// inactive ports must set the inactive bit again before each step.
	copy_port(*next, info);
	return 0;
}

int snd_seq_get_any_port_info(snd_seq_t *, int client, int port, snd_seq_port_info_t *info)
{
	counts.port_lookups++;
	// Inactive ports are found here whatever hide_inactive says; only the walk leaves them out.
	for (size_t i = 0; i < port_count; i++) {
		if (ports[i].client == client && ports[i].port == port) {
			copy_port(ports[i], info);
			return 0;
		}
	}
	return -ENOENT;
}

int snd_seq_port_info_get_client(const snd_seq_port_info_t *info)
{
	return info->client;
}

const snd_seq_addr_t *snd_seq_port_info_get_addr(const snd_seq_port_info_t *info)
{
	return &info->addr;
}

const char *snd_seq_port_info_get_name(const snd_seq_port_info_t *info)
{
	return info->name;
}

unsigned int snd_seq_port_info_get_capability(const snd_seq_port_info_t *info)
{
	return info->caps;
}

unsigned int snd_seq_port_info_get_type(const snd_seq_port_info_t *info)
{
	return info->type;
}

// Where alsa-lib has no getter, the real one reads the kernel's record, which this is not.
unsigned port_direction(const snd_seq_port_info_t *info)
{
	return info->direction;
}

// Like the kernel from 6.5: -ENODEV for a block the client lacks.
int query_ump_block(snd_seq_t *, int client, int block_id, ump_block *block)
{
	bool client_has_blocks = false;

	counts.block_queries++;
	for (size_t i = 0; i < block_count; i++) {
		if (blocks[i].client != client)
			continue;
		client_has_blocks = true;
		if (blocks[i].block_id == block_id) {
			*block = ump_block{blocks[i].first_group, blocks[i].group_count,
					   blocks[i].direction};
			return 0;
		}
	}
	return client_has_blocks ? -ENODEV : -ENOTTY;
}
