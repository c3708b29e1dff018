// SPDX-FileCopyrightText: 2026 The Zavotrin developers
// SPDX-License-Identifier: MIT

// What the lister says on stderr when the ALSA sequencer will not open.
#ifndef ZAVOTRIN_SEQUENCER_MESSAGES_H
#define ZAVOTRIN_SEQUENCER_MESSAGES_H

#include <sys/types.h>

// The sequencer device that "default" opens.
const char sequencer_device[] = "/dev/snd/seq";

/*
 * One line on stderr for snd_seq_open's negative errno err, saying why where a
 * user can do something about it: that there is no sequencer here, that a
 * device policy keeps it closed, which group device belongs to and how to join
 * it, or that its owner, or a member of its group, is kept out by something
 * else.
 */
void say_why_sequencer_cannot_open(int err, const char *device);

// What a refused open is told by: the device node, and who is asking.
struct sequencer_access {
	bool node_seen;
	bool owner_may_read;
	bool group_may_read;
	bool others_may_read;
	bool owner;  // the node is this user's own
	gid_t group;
	const char *group_name;
	bool in_group;
	bool superuser;
	gid_t overflow_group;
};

// The line for a refused open (EACCES, EPERM) with what access says.
void say_why_refused(int err, const char *device, const sequencer_access *access);

#endif
