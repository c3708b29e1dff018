// SPDX-FileCopyrightText: 2026 The Zavotrin developers
// SPDX-License-Identifier: MIT

// The line said when the sequencer will not open: no sequencer here and its
// usual causes, the group that the device node itself names and how to join
// it, or, for its owner or one who is in its group, what else may keep them
// out.
#include "sequencer_messages.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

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
	// A name of this process's own: ctest -j runs each test in a process of
	// its own, side by side, and one test's node must not be another's.
	std::string path = testing::TempDir() + "zavotrin-seq-node-" + std::to_string(getpid());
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

std::string refused_line(int err, const sequencer_access &access)
{
	testing::internal::CaptureStderr();
	say_why_refused(err, "/dev/snd/seq", &access);
	return testing::internal::GetCapturedStderr();
}

// A device policy (EPERM) is named as such, never a group. The owner is judged
// by the owner's bits alone, as the kernel judges them: where they let the
// owner in, something else refused. Joining the node's group is said only
// where the group is what keeps the user out; a member who is refused hears of
// what else keeps them out; else the error alone.
TEST(SequencerMessages, RefusalNamesWhatRefusedAndWhatWouldHelp)
{
	const std::string policy = "zavotrin: cannot open the ALSA sequencer: Operation not permitted;"
				   " a device policy keeps /dev/snd/seq closed to this program (a"
				   " container, a sandbox or systemd's DevicePolicy)\n";
	const std::string join = "zavotrin: cannot open the ALSA sequencer: Permission denied;"
				 " /dev/snd/seq is open to the group audio: join it with"
				 " \"sudo usermod -aG audio $USER\" and log in again\n";
	const std::string member = "zavotrin: cannot open the ALSA sequencer: Permission denied,"
				   " although you are in the group audio, to which /dev/snd/seq is"
				   " open: a container, sandbox or security policy is the likely"
				   " cause\n";
	const std::string owned = "zavotrin: cannot open the ALSA sequencer: Permission denied,"
				  " although /dev/snd/seq is yours and open to you: a container,"
				  " sandbox or security policy is the likely cause\n";
	const std::string alone = "zavotrin: cannot open the ALSA sequencer: Permission denied\n";
	const gid_t audio = 29, overflow = 65534;
	// access: node seen, owner, group and others may read, the user owns it,
	// group, its name, the user is in it, superuser, overflow group.
	const struct {
		const char *what;
		int err;
		sequencer_access access;
		const std::string &said;
	} cases[] = {
		{"a device policy", -EPERM,
		 {true, true, true, false, false, audio, "audio", false, false, overflow}, policy},
		{"a device policy, a member", -EPERM,
		 {true, true, true, false, false, audio, "audio", true, false, overflow}, policy},
		{"a device policy, the superuser", -EPERM,
		 {true, true, true, false, false, audio, "audio", false, true, overflow}, policy},
		{"a device policy, no node to look at", -EPERM,
		 {false, false, false, false, false, 0, nullptr, false, false, overflow}, policy},
		{"not in the group", -EACCES,
		 {true, true, true, false, false, audio, "audio", false, false, overflow}, join},
		{"in the group", -EACCES,
		 {true, true, true, false, false, audio, "audio", true, false, overflow}, member},
		{"the group may not read", -EACCES,
		 {true, true, false, false, false, audio, "audio", false, false, overflow}, alone},
		{"group root", -EACCES,
		 {true, true, true, false, false, 0, "root", false, false, overflow}, alone},
		{"the overflow group", -EACCES,
		 {true, true, true, false, false, overflow, "nogroup", false, false, overflow}, alone},
		{"another overflow group", -EACCES,
		 {true, true, true, false, false, 4242, "audio", false, false, 4242}, alone},
		{"the superuser", -EACCES,
		 {true, true, true, false, false, audio, "audio", false, true, overflow}, alone},
		{"no node to look at", -EACCES,
		 {false, false, false, false, false, 0, nullptr, false, false, overflow}, alone},
		{"open to everyone", -EACCES,
		 {true, true, true, true, false, audio, "audio", false, false, overflow}, alone},
		{"open to everyone, in the group", -EACCES,
		 {true, true, true, true, false, audio, "audio", true, false, overflow}, member},
		{"the owner, whose bits refuse", -EACCES,
		 {true, false, true, false, true, audio, "audio", false, false, overflow}, alone},
		{"the owner, whose bits refuse, in the group", -EACCES,
		 {true, false, true, false, true, audio, "audio", true, false, overflow}, alone},
		{"the owner, whose bits allow", -EACCES,
		 {true, true, true, false, true, audio, "audio", false, false, overflow}, owned},
		{"the owner, whose bits allow, in the group", -EACCES,
		 {true, true, true, false, true, audio, "audio", true, false, overflow}, owned},
		{"the owner, the superuser", -EACCES,
		 {true, true, true, false, true, 0, "root", false, true, overflow}, alone},
	};

	for (const auto &c : cases)
		EXPECT_EQ(refused_line(c.err, c.access), c.said) << c.what;
}

// The facts come from the node and the process: a node this process made is
// its own, and open to its owner, unless the process is root's.
TEST(SequencerMessages, RefusalLooksAtTheNodeAndTheProcess)
{
	std::string node = node_with_mode(0660);
	std::string said = geteuid() == 0
				   ? "zavotrin: cannot open the ALSA sequencer: Permission denied\n"
				   : "zavotrin: cannot open the ALSA sequencer: Permission denied,"
				     " although " +
					     node +
					     " is yours and open to you: a container, sandbox or"
					     " security policy is the likely cause\n";

	EXPECT_EQ(said_for(-EACCES, node), said);
	unlink(node.c_str());
}

const gid_t nobody = 65534, first_group = 40000;

/*
 * What a child process says of a refused open of node once, as root, it has
 * taken count supplementary groups from first_group on and dropped to nobody;
 * empty where it could not drop.
 */
std::string said_as_nobody(const std::string &node, int count)
{
	std::string err_path = node + ".err";
	int err_fd = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
	EXPECT_GE(err_fd, 0);
	std::fflush(nullptr);
	pid_t child = fork();
	if (child == 0) {
		std::vector<gid_t> groups;
		for (int i = 0; i < count; i++)
			groups.push_back(first_group + static_cast<gid_t>(i));
		bool dropped = setgroups(groups.size(), groups.data()) == 0 && setgid(nobody) == 0 &&
			       setuid(nobody) == 0;
		dup2(err_fd, 2);
		if (dropped)
			say_why_sequencer_cannot_open(-EACCES, node.c_str());
		_exit(dropped ? 0 : 1);
	}
	int status = -1;
	waitpid(child, &status, 0);
	close(err_fd);
	std::ifstream err(err_path);
	std::string line((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
	unlink(err_path.c_str());
	return status == 0 ? line : "";
}

/*
 * Membership is read whatever the number of groups: a user of a directory
 * service may be in hundreds. Nobody, in 300 groups, is refused a node of
 * root's that is open to its group: the member line where the node's group is
 * the last of the 300, the advice to join it where it is none of them.
 */
TEST(SequencerMessages, MembershipIsReadAmongHundredsOfGroups)
{
	if (geteuid() != 0)
		GTEST_SKIP() << "setting 300 groups needs root";
	const int count = 300;
	const struct {
		const char *what;
		gid_t node_group;
		bool member;
	} cases[] = {
		{"the last of 300", first_group + count - 1, true},
		{"none of 300", first_group + count, false},
	};

	for (const auto &c : cases) {
		std::string node = node_with_mode(0640);
		ASSERT_EQ(chown(node.c_str(), 0, c.node_group), 0);
		std::string group = group_of(node);
		std::string said = c.member ? ", although you are in the group " + group + ", to which " + node +
						      " is open: a container, sandbox or security policy is the likely cause\n"
					    : "; " + node + " is open to the group " + group + ": join it with \"sudo usermod -aG " +
						      group + " $USER\" and log in again\n";
		EXPECT_EQ(said_as_nobody(node, count),
			  "zavotrin: cannot open the ALSA sequencer: Permission denied" + said)
			<< c.what;
		unlink(node.c_str());
	}
}

/*
 * The kernel reads the owner's bits for the owner, whatever groups the owner
 * is in. Nobody owns a node of a group it is in: where the owner's bits refuse
 * it, they are the cause, although the group's would let it in; where they let
 * it in, something else refused.
 */
TEST(SequencerMessages, TheOwnerIsJudgedByTheOwnersBits)
{
	if (geteuid() != 0)
		GTEST_SKIP() << "handing the node to nobody needs root";
	const struct {
		const char *what;
		mode_t mode;
		bool owner_may_read;
	} cases[] = {
		{"the owner's bits refuse", 0040, false},
		{"the owner's bits allow", 0400, true},
	};

	for (const auto &c : cases) {
		std::string node = node_with_mode(c.mode);
		ASSERT_EQ(chown(node.c_str(), nobody, first_group), 0);
		std::string said = c.owner_may_read ? ", although " + node +
							      " is yours and open to you: a container, sandbox or"
							      " security policy is the likely cause\n"
						    : "\n";
		EXPECT_EQ(said_as_nobody(node, 1),
			  "zavotrin: cannot open the ALSA sequencer: Permission denied" + said)
			<< c.what;
		unlink(node.c_str());
	}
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
