// SPDX-FileCopyrightText: 2026 The Zavotrin developers
// SPDX-License-Identifier: MIT

// What the kernel tells of MIDI 2.0 (UMP) clients and ports from Linux 6.5 on,
// which alsa-lib has getters for only from 1.2.10 on.
#ifndef ZAVOTRIN_UMP_QUERIES_H
#define ZAVOTRIN_UMP_QUERIES_H

typedef struct _snd_seq snd_seq_t;
typedef struct _snd_seq_port_info snd_seq_port_info_t;

// A client has at most 32 function blocks, numbered from 0, over its 16 groups.
constexpr int max_ump_blocks = 32;
constexpr int max_ump_groups = 16;

// A function block: the groups it covers, and the directions it carries them in
// as the kernel gives a port's (1: it sends to the computer, 2: it receives).
struct ump_block {
	unsigned first_group;
	unsigned group_count;
	unsigned direction;
};

/*
 * Block block_id of client, as the client gave it to the kernel: 0 and *block
 * filled in, -ENODEV where the client has no such block, or another negative
 * errno where it has no blocks at all (a MIDI 1.0 client, a kernel before 6.5).
 */
int query_ump_block(snd_seq_t *seq, int client, int block_id, ump_block *block);

/*
 * The port's direction as the query filled it in (the same bits), 0 from a
 * kernel before 6.5. A 32-bit program on a 64-bit kernel reads another byte
 * here (the kernel's compat layer copies the 64-bit record as it is), 0 in
 * practice: a MIDI 2.0 group's direction comes from its blocks instead.
 */
unsigned port_direction(const snd_seq_port_info_t *port);

#endif
