// SPDX-FileCopyrightText: 2026 The Zavotrin developers
// SPDX-License-Identifier: MIT

#include "sequencer_messages.h"

#include <alsa/asoundlib.h>
#include <cerrno>
#include <cstdio>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Open fails in these ways when the kernel has no sequencer device to give.
bool is_missing_sequencer(int err)
{
	return err == -ENOENT || err == -ENODEV || err == -ENXIO;
}

/*
 * The group a file of a group outside this user namespace shows as: joining
 * it means nothing. The kernel's default where it cannot say.
 */
gid_t overflow_group(void)
{
	unsigned long gid = 65534;
	FILE *setting = std::fopen("/proc/sys/kernel/overflowgid", "re");

	if (setting != nullptr) {
		if (std::fscanf(setting, "%lu", &gid) != 1)
			gid = 65534;
		std::fclose(setting);
	}
	return static_cast<gid_t>(gid);
}

bool has_group(gid_t group)
{
	if (getegid() == group)
		return true;
	gid_t groups[256];
	int count = getgroups(sizeof groups / sizeof groups[0], groups);
	for (int i = 0; i < count; i++) {
		if (groups[i] == group)
			return true;
	}
	return false;
}

sequencer_access look_at(const char *device, char (&number)[16])
{
	sequencer_access access = {};
	struct stat node;

	access.superuser = geteuid() == 0;
	access.overflow_group = overflow_group();
	if (stat(device, &node) != 0)
		return access;
	access.node_seen = true;
	access.group_may_read = (node.st_mode & S_IRGRP) != 0;
	access.group = node.st_gid;
	access.in_group = has_group(node.st_gid);
	const struct group *owner = getgrgid(node.st_gid);
	if (owner != nullptr) {
		access.group_name = owner->gr_name;
	} else {
		std::snprintf(number, sizeof number, "%u", static_cast<unsigned>(node.st_gid));
		access.group_name = number;
	}
	return access;
}

} // namespace

void say_why_sequencer_cannot_open(int err, const char *device)
{
	if (is_missing_sequencer(err)) {
		std::fprintf(stderr,
			     "zavotrin: no ALSA sequencer here (no %s): the snd-seq module is not"
			     " loaded, or this is a container or virtual machine that was not"
			     " given the sound devices\n",
			     device);
		return;
	}
	if (err == -EACCES || err == -EPERM) {
		char number[16];
		sequencer_access access = look_at(device, number);
		say_why_refused(err, device, &access);
		return;
	}
	std::fprintf(stderr, "zavotrin: cannot open the ALSA sequencer: %s\n", snd_strerror(err));
}

/*
 * Desktop systems hand the sequencer to a group (audio on Debian) and let
 * members in; which group is the device's own to say. Joining is advice only
 * where it lets a user in: not for a group that may not read the device, nor
 * for group root or the overflow group, nor for the superuser, whom no file
 * mode keeps out. A member who is refused is kept out by something else.
 */
void say_why_refused(int err, const char *device, const sequencer_access *access)
{
	const char *error = snd_strerror(err);
	bool group_lets_in = access->node_seen && access->group_may_read && access->group != 0 &&
			     access->group != access->overflow_group && !access->superuser;

	if (group_lets_in && access->in_group)
		std::fprintf(stderr,
			     "zavotrin: cannot open the ALSA sequencer: %s, although you are in the"
			     " group %s, to which %s is open: a container, sandbox or security"
			     " policy is the likely cause\n",
			     error, access->group_name, device);
	else if (group_lets_in)
		std::fprintf(stderr,
			     "zavotrin: cannot open the ALSA sequencer: %s; %s is open to the group"
			     " %s: join it with \"sudo usermod -aG %s $USER\" and log in again\n",
			     error, device, access->group_name, access->group_name);
	else
		std::fprintf(stderr, "zavotrin: cannot open the ALSA sequencer: %s\n", error);
}
