// SPDX-FileCopyrightText: 2026 The Zavotrin developers
// SPDX-License-Identifier: MIT

#include "sequencer_messages.h"

#include <alsa/asoundlib.h>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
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

/*
 * Whether this process is in group, as its effective or a supplementary group.
 * Asked for the count first: a directory service can put a user in far more
 * groups than any fixed array holds (the kernel allows NGROUPS_MAX, 65536), and
 * a count past that is no count the kernel gives, so it is not trusted with an
 * allocation. The list comes from the C library's heap: operator new would
 * bring in libstdc++, which the program otherwise never loads.
 */
bool has_group(gid_t group)
{
	if (getegid() == group)
		return true;
	int count = getgroups(0, nullptr);
	if (count <= 0)
		return false;
	size_t size = static_cast<size_t>(count) * sizeof(gid_t);
	if (size > NGROUPS_MAX * sizeof(gid_t))
		return false;
	gid_t *groups = static_cast<gid_t *>(std::malloc(size));
	if (groups == nullptr)
		return false;
	count = getgroups(count, groups);
	bool found = false;
	for (int i = 0; i < count && !found; i++)
		found = groups[i] == group;
	std::free(groups);
	return found;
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
	access.owner_may_read = (node.st_mode & S_IRUSR) != 0;
	access.group_may_read = (node.st_mode & S_IRGRP) != 0;
	access.others_may_read = (node.st_mode & S_IROTH) != 0;
	access.owner = node.st_uid == geteuid();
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
 * The advice follows what refused and what would help. EPERM comes from a
 * device policy (a container's device cgroup or its BPF form, a systemd unit's
 * DevicePolicy): the kernel asks it only once the file mode has let the user
 * in, so no group would help. With EACCES, the kernel reads one set of bits:
 * the owner's for the owner, whatever groups the owner is in; else the
 * group's for a member; else the other bits. The superuser, whom no file mode
 * keeps out, gets the error alone. Owner bits that let the owner in leave
 * something else as the cause (a nodev mount, a security module); owner bits
 * that do not are the cause themselves. Desktop systems hand the sequencer to
 * a group (audio on Debian) and let members in; which group is the device's
 * own to say. Joining is advice only where the group is what keeps the user
 * out: not where the other bits already let everyone in; and only for a group
 * that may read the device and is neither root nor the overflow group, whose
 * members the node cannot tell. A member of such a group who is refused
 * anyway is kept out by something else.
 */
void say_why_refused(int err, const char *device, const sequencer_access *access)
{
	const char *error = snd_strerror(err);
	bool owner_decides = access->node_seen && access->owner && !access->superuser;
	bool group_may_let_in = access->node_seen && access->group_may_read && access->group != 0 &&
				access->group != access->overflow_group && !access->superuser &&
				!access->owner;
	bool group_decides = group_may_let_in && !access->others_may_read;

	if (err == -EPERM)
		std::fprintf(stderr,
			     "zavotrin: cannot open the ALSA sequencer: %s; a device policy keeps %s"
			     " closed to this program (a container, a sandbox or systemd's"
			     " DevicePolicy)\n",
			     error, device);
	else if (owner_decides && access->owner_may_read)
		std::fprintf(stderr,
			     "zavotrin: cannot open the ALSA sequencer: %s, although %s is yours and"
			     " open to you: a container, sandbox or security policy is the likely"
			     " cause\n",
			     error, device);
	else if (group_may_let_in && access->in_group)
		std::fprintf(stderr,
			     "zavotrin: cannot open the ALSA sequencer: %s, although you are in the"
			     " group %s, to which %s is open: a container, sandbox or security"
			     " policy is the likely cause\n",
			     error, access->group_name, device);
	else if (group_decides)
		std::fprintf(stderr,
			     "zavotrin: cannot open the ALSA sequencer: %s; %s is open to the group"
			     " %s: join it with \"sudo usermod -aG %s $USER\" and log in again\n",
			     error, device, access->group_name, access->group_name);
	else
		std::fprintf(stderr, "zavotrin: cannot open the ALSA sequencer: %s\n", error);
}
