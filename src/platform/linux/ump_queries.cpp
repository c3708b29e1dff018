// SPDX-FileCopyrightText: 2026 The Zavotrin developers
// SPDX-License-Identifier: MIT

#include "ump_queries.h"

#include <alsa/asoundlib.h>
#include <cerrno>

#if SND_LIB_VERSION >= SND_LIB_VER(1, 2, 10)

int query_ump_block(snd_seq_t *seq, int client, int block_id, ump_block *block)
{
	snd_ump_block_info_t *info;

	snd_ump_block_info_alloca(&info);
	int err = snd_seq_get_ump_block_info(seq, client, block_id, info);
	if (err < 0)
		return err;
	block->first_group = snd_ump_block_info_get_first_group(info);
	block->group_count = snd_ump_block_info_get_num_groups(info);
	block->direction = snd_ump_block_info_get_direction(info);
	return 0;
}

unsigned port_direction(const snd_seq_port_info_t *port)
{
	return static_cast<unsigned>(snd_seq_port_info_get_direction(port));
}

#else

/*
 * Older alsa-lib, and the kernel headers beside it, lack the records, so the
 * kernel's own are written out here: its interface, which does not change.
 */
#include <cstddef>
#include <cstring>
#include <poll.h>
#include <sys/ioctl.h>

namespace {

// A client's UMP information: type 0 its endpoint, 1 + n its block n. Packed,
// so the same on 32 and 64 bits, and passed through as it is to a 32-bit
// program on a 64-bit kernel.
struct client_ump_info {
	int client;
	int type;
	unsigned char info[512];
} __attribute__((packed));

struct ump_block_info {
	int card;
	int device;
	unsigned char block_id;
	unsigned char direction;
	unsigned char active;
	unsigned char first_group;
	unsigned char num_groups;
	unsigned char midi_ci_version;
	unsigned char sysex8_streams;
	unsigned char ui_hint;
	unsigned int flags;
	unsigned char name[128];
	unsigned char reserved[32];
} __attribute__((packed));

static_assert(sizeof(client_ump_info) == 520 && sizeof(ump_block_info) <= 512,
	      "the kernel's UMP records");

const unsigned long get_client_ump_info = _IOWR('S', 0x12, client_ump_info);

/*
 * The start of alsa-lib's port record, which is the kernel's struct
 * snd_seq_port_info, filled whole by the query: the direction is the byte
 * after time_queue, reserved (and 0) before Linux 6.5.
 */
struct port_record_start {
	unsigned char client;
	unsigned char port;
	char name[64];
	unsigned int capability;
	unsigned int type;
	int midi_channels;
	int midi_voices;
	int synth_voices;
	int read_use;
	int write_use;
	void *kernel;
	unsigned int flags;
	unsigned char time_queue;
	unsigned char direction;
};

} // namespace

int query_ump_block(snd_seq_t *seq, int client, int block_id, ump_block *block)
{
	struct pollfd sequencer;
	if (snd_seq_poll_descriptors(seq, &sequencer, 1, POLLIN) != 1)
		return -EBADF;

	client_ump_info request = {};
	request.client = client;
	request.type = 1 + block_id;
	if (ioctl(sequencer.fd, get_client_ump_info, &request) < 0)
		return -errno;
	ump_block_info info;
	std::memcpy(&info, request.info, sizeof info);
	block->first_group = info.first_group;
	block->group_count = info.num_groups;
	block->direction = info.direction;
	return 0;
}

unsigned port_direction(const snd_seq_port_info_t *port)
{
	const unsigned char *record = reinterpret_cast<const unsigned char *>(port);

	return record[offsetof(port_record_start, direction)];
}

#endif
