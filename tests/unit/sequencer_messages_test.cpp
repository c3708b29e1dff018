// The line said when the sequencer will not open: no sequencer here and its
// usual causes, or the group that the device node itself names and how to join it.
#include "sequencer_messages.h"

#include <cerrno>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string said_for(int err, const std::string &device)
{
	testing::internal::CaptureStderr();
	say_why_sequencer_cannot_open(err, device.c_str());
	return testing::internal::GetCapturedStderr();
}

// A stand-in for the device node, with the mode given and this user's group.
std::string node_with_mode(mode_t mode)
{
	std::string path = testing::TempDir() + "zavotrin-seq-node";
	unlink(path.c_str());
	int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
	EXPECT_GE(fd, 0);
	close(fd);
	EXPECT_EQ(chmod(path.c_str(), mode), 0);
	return path;
}

std::string group_of(const std::string &path)
{
	struct stat node;
	EXPECT_EQ(stat(path.c_str(), &node), 0);
	const struct group *owner = getgrgid(node.st_gid);
	return owner != nullptr ? owner->gr_name : std::to_string(node.st_gid);
}

TEST(SequencerMessages, NoSequencerNamesTheUsualCauses)
{
	for (int err : {-ENOENT, -ENODEV, -ENXIO}) {
		EXPECT_EQ(said_for(err, "/dev/snd/seq"),
			  "zavotrin: no ALSA sequencer here (no /dev/snd/seq): the snd-seq module is"
			  " not loaded, or this is a container or virtual machine that was not given"
			  " the sound devices\n")
			<< err;
	}
}

TEST(SequencerMessages, PermissionDeniedNamesTheDevicesGroupAndHowToJoinIt)
{
	std::string node = node_with_mode(0660);
	std::string group = group_of(node);

	EXPECT_EQ(said_for(-EACCES, node),
		  "zavotrin: cannot open the ALSA sequencer: Permission denied; " + node +
			  " is open to the group " + group + ": join it with \"sudo usermod -aG " +
			  group + " $USER\" and log in again\n");
	unlink(node.c_str());
}

// Where joining the group would not let a user in, or the node cannot be
// seen, or the error is another, the line is the error alone.
TEST(SequencerMessages, OtherwiseTheErrorAlone)
{
	const struct {
		const char *what;
		int err;
		bool node_exists;
		mode_t mode;
		const char *said;
	} cases[] = {
		{"owner only", -EACCES, true, 0600, "Permission denied"},
		{"group may write only", -EACCES, true, 0620, "Permission denied"},
		{"no node to look at", -EACCES, false, 0, "Permission denied"},
		{"busy", -EBUSY, true, 0660, "Device or resource busy"},
	};

	for (const auto &c : cases) {
		std::string node = node_with_mode(c.mode);
		if (!c.node_exists)
			unlink(node.c_str());
		EXPECT_EQ(said_for(c.err, node),
			  std::string("zavotrin: cannot open the ALSA sequencer: ") + c.said + "\n")
			<< c.what;
		unlink(node.c_str());
	}
}

} // namespace
