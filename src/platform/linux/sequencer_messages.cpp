#include "sequencer_messages.h"

#include <alsa/asoundlib.h>
#include <cerrno>
#include <cstdio>
#include <grp.h>
#include <sys/stat.h>

namespace {

// Open fails in these ways when the kernel has no sequencer device to give.
bool is_missing_sequencer(int err)
{
	return err == -ENOENT || err == -ENODEV || err == -ENXIO;
}

/*
 * Desktop systems hand the sequencer to a group (audio on Debian) and let
 * members in; which group is the device's own to say. A device its group may
 * not read is not opened by joining it, and needs no advice of that kind.
 */
bool say_which_group_may_open(int err, const char *device)
{
	struct stat node;
	if (stat(device, &node) != 0 || (node.st_mode & S_IRGRP) == 0)
		return false;
	const struct group *owner = getgrgid(node.st_gid);
	char number[16];
	const char *name = number;
	if (owner != nullptr)
		name = owner->gr_name;
	else
		std::snprintf(number, sizeof number, "%u", static_cast<unsigned>(node.st_gid));
	std::fprintf(stderr,
		     "zavotrin: cannot open the ALSA sequencer: %s; %s is open to the group %s:"
		     " join it with \"sudo usermod -aG %s $USER\" and log in again\n",
		     snd_strerror(err), device, name, name);
	return true;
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
	if ((err == -EACCES || err == -EPERM) && say_which_group_may_open(err, device))
		return;
	std::fprintf(stderr, "zavotrin: cannot open the ALSA sequencer: %s\n", snd_strerror(err));
}
