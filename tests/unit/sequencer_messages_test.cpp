// SPDX-FileCopyrightText: 2026 The Zavotrin developers
// SPDX-License-Identifier: MIT

// The line said when the sequencer will not open: no sequencer here and its
// usual causes, the group that the device node itself names and how to join
// it, or, for one who is in it, what else may keep them out.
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

std::string refused_line(const sequencer_access &access)
{
	testing::internal::CaptureStderr();
	say_why_refused(-EACCES, "/dev/snd/seq", &access);
	return testing::internal::GetCapturedStderr();
}

// Joining the node's group is said only where it lets the user in; a member
// who is refused hears of what else keeps them out; else the error alone.
TEST(SequencerMessages, RefusalNamesTheGroupOnlyWhereJoiningHelps)
{
	const std::string join = "zavotrin: cannot open the ALSA sequencer: Permission denied;"
				 " /dev/snd/seq is open to the group audio: join it with"
				 " \"sudo usermod -aG audio $USER\" and log in again\n";
	const std::string member = "zavotrin: cannot open the ALSA sequencer: Permission denied,"
				   " although you are in the group audio, to which /dev/snd/seq is"
				   " open: a container, sandbox or security policy is the likely"
				   " cause\n";
	const std::string alone = "zavotrin: cannot open the ALSA sequencer: Permission denied\n";
	const gid_t audio = 29, overflow = 65534;
	const struct {
		const char *what;
		sequencer_access access;
		const std::string &said;
	} cases[] = {
		{"not in the group", {true, true, audio, "audio", false, false, overflow}, join},
		{"in the group", {true, true, audio, "audio", true, false, overflow}, member},
		{"the group may not read", {true, false, audio, "audio", false, false, overflow}, alone},
		{"group root", {true, true, 0, "root", false, false, overflow}, alone},
		{"the overflow group", {true, true, overflow, "nogroup", false, false, overflow}, alone},
		{"another overflow group", {true, true, 4242, "audio", false, false, 4242}, alone},
		{"the superuser", {true, true, audio, "audio", false, true, overflow}, alone},
		{"no node to look at", {false, false, 0, nullptr, false, false, overflow}, alone},
	};

	for (const auto &c : cases)
		EXPECT_EQ(refused_line(c.access), c.said) << c.what;
}

// The facts come from the node and the process: a node of this process's own
// group is one it is in, unless that is root's.
TEST(SequencerMessages, RefusalLooksAtTheNodeAndTheProcess)
{
	std::string node = node_with_mode(0660);
	std::string group = group_of(node);
	std::string said = getegid() == 0 || geteuid() == 0
				   ? "zavotrin: cannot open the ALSA sequencer: Permission denied\n"
				   : "zavotrin: cannot open the ALSA sequencer: Permission denied,"
				     " although you are in the group " +
					     group + ", to which " + node +
					     " is open: a container, sandbox or security policy"
					     " is the likely cause\n";

	EXPECT_EQ(said_for(-EACCES, node), said);
	unlink(node.c_str());
}

// Where the node cannot be seen or the error is another, the line is the error alone.
TEST(SequencerMessages, OtherwiseTheErrorAlone)
{
	const struct {
		const char *what;
		int err;
		bool node_exists;
		const char *said;
	} cases[] = {
		{"no node to look at", -EACCES, false, "Permission denied"},
		{"busy", -EBUSY, true, "Device or resource busy"},
	};

	for (const auto &c : cases) {
		std::string node = node_with_mode(0660);
		if (!c.node_exists)
			unlink(node.c_str());
		EXPECT_EQ(said_for(c.err, node),
			  std::string("zavotrin: cannot open the ALSA sequencer: ") + c.said + "\n")
			<< c.what;
		unlink(node.c_str());
	}
}

} // namespace
