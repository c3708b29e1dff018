// SPDX-FileCopyrightText: 2026 The Zavotrin developers
// SPDX-License-Identifier: MIT

// Whole runs: the real entry function over the fake platform (zavotrin-fake) for
// start-up, arguments and encodings, and the real executable on this machine.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Starts a program as a child process with chosen arguments, environment and standard output, then
// compares its exit status and what it wrote with the expected text. run() forks, redirects and
// collects, run_fake() hands it the scenario through the environment, and the tests differ mainly
// in what they pass and expect. Standard error carries either the fake's record of platform calls
// or the real program's message. Output travels through scratch files with fixed names per test
// process, so runs must follow one another, never overlap.
enum stdout_kind { STDOUT_CAPTURED, STDOUT_CLOSED, STDOUT_FULL_DEVICE, STDOUT_BROKEN_PIPE };

struct run_result {
	int exit_status;  // -1 when a signal ended the process
	// Stays empty unless standard output was captured.
	std::string out;
	std::string err;
};

std::string read_file(const std::string &path)
{
	std::ifstream file(path, std::ios::binary);
	std::ostringstream content;
	// A file that could not be opened inserts nothing, so the caller gets an empty string and the
	// comparison in the test reports it.
	content << file.rdbuf();
	return content.str();
}

std::string scratch_file(const char *what)
{
	// The process id keeps test programs running at the same time out of each other's files.
	return std::string(::testing::TempDir()) + "zavotrin-" + std::to_string(getpid()) + "-" + what;
}

// Runs program with exactly the environment given, so no locale setting leaks in.
run_result run(const char *program, const std::vector<std::string> &args,
	       const std::vector<std::string> &environment, stdout_kind kind = STDOUT_CAPTURED)
{
	const std::string out_path = scratch_file("stdout"), err_path = scratch_file("stderr");
	// The pointers borrow from args and environment, which stay unchanged until execve has copied
	// the strings. The casts are needed because execve takes pointers to non-const char.
	std::vector<char *> argv{const_cast<char *>(program)};
	std::vector<char *> envp;
	for (const std::string &arg : args)
		argv.push_back(const_cast<char *>(arg.c_str()));
	argv.push_back(nullptr);
	for (const std::string &setting : environment)
		envp.push_back(const_cast<char *>(setting.c_str()));
	envp.push_back(nullptr);

	int broken_pipe[2];
	if (kind == STDOUT_BROKEN_PIPE) {
		EXPECT_EQ(pipe(broken_pipe), 0);
		// With the read end closed before the fork, neither process holds a reader, so the child's
		// writes to the pipe raise SIGPIPE, or fail with EPIPE if the program ignores the signal.
		close(broken_pipe[0]);
	}
	std::fflush(nullptr);
	pid_t child = fork();
	if (child == 0) {
		// A disposition the test runner may have set must not hide a SIGPIPE death.
		std::signal(SIGPIPE, SIG_DFL);
		int err_fd = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
		dup2(err_fd, 2);
		// STDOUT_CLOSED takes the last branch: the program starts with descriptor 1 free, and the
		// next file it opens may be given that number.
		if (kind == STDOUT_CAPTURED)
			dup2(open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
		else if (kind == STDOUT_FULL_DEVICE)
			dup2(open("/dev/full", O_WRONLY), 1);
		else if (kind == STDOUT_BROKEN_PIPE)
			dup2(broken_pipe[1], 1);
		else
			close(1);
		execve(program, argv.data(), envp.data());
		// Reached only when execve fails. _exit ends this copy of the test runner without its exit
		// handlers, and the test sees status 127.
		_exit(127);
	}
	// The child has its own copy of the write end; this one would otherwise stay open for the rest
	// of the test run.
	if (kind == STDOUT_BROKEN_PIPE)
		close(broken_pipe[1]);

	int status = 0;
	// The scratch files are complete only once the child has ended, so the wait comes before
	// reading them.
	EXPECT_EQ(waitpid(child, &status, 0), child);
	// A child killed by SIGPIPE has no exit status and becomes -1, which fails a test that expects
	// 0.
	run_result result{WIFEXITED(status) ? WEXITSTATUS(status) : -1,
			  kind == STDOUT_CAPTURED ? read_file(out_path) : "", read_file(err_path)};
	std::remove(out_path.c_str());
	std::remove(err_path.c_str());
	return result;
}

run_result run_fake(const char *scenario, const std::vector<std::string> &more_environment = {},
		    const std::vector<std::string> &args = {})
{
	std::vector<std::string> environment{std::string("ZAVOTRIN_FAKE=") + scenario,
					     "ZAVOTRIN_FAKE_CALLS=1"};
	environment.insert(environment.end(), more_environment.begin(), more_environment.end());
	return run(ZAVOTRIN_FAKE_EXE, args, environment);
}

// Compared whole when initialization fails, and as the beginning of a longer record when the
// listing goes ahead.
const char start_up_calls[] =
	"GetModuleHandleW null\nGetCommandLineW\nAfxWinInit module null command-line 0\n";

TEST(StartUp, FailuresPrintOneLineAndQueryNoDevice)
{
	const struct {
		const char *scenario;
		const char *expected_out;
		const char *expected_calls;
	} cases[] = {
		{"fail-module", "Fatal Error: GetModuleHandle failed\n", "GetModuleHandleW null\n"},
		{"fail-init", "Fatal Error: MFC initialization failed\n", start_up_calls},
	};

	for (const auto &c : cases) {
		run_result result = run_fake(c.scenario);
		EXPECT_EQ(result.exit_status, 1) << c.scenario;
		EXPECT_EQ(result.out, c.expected_out) << c.scenario;
		// Comparing the whole record also proves that no device function was called after the
		// failure, and that the error message went to standard output alone.
		EXPECT_EQ(result.err, c.expected_calls) << c.scenario;
	}
}

TEST(StartUp, ListsAfterInitializingAndEndsWithZero)
{
	run_result result = run_fake("devices");

	EXPECT_EQ(result.exit_status, 0);
	EXPECT_EQ(result.out, "MIDI Input Devices:\n"
			      "DevID # 0 [USB Keyboard]\n"
			      "MIDI Output Devices:\n"
			      "DevID # 0 [USB Keyboard]\n"
			      "DevID # 1 [Microsoft GS Wavetable Synth]\n");
	// rfind with position 0 can match only at the very start, so this is a prefix test: the device
	// count must follow initialization directly, while the later calls are left open.
	EXPECT_EQ(result.err.rfind(std::string(start_up_calls) + "midiInGetNumDevs\n", 0), 0u)
		<< result.err;
}

TEST(StartUp, ArgumentsChangeNothing)
{
	const run_result plain = run_fake("devices");
	// The sets include an empty argument, format directives and the byte 0xff, which is never
	// valid in UTF-8.
	const std::vector<std::vector<std::string>> argument_sets = {
		{"--help"}, {"-l", "/?", "x"}, {""}, {"%s%n", "\xc3\xa9t\xc3\xa9", "\xff"},
	};

	for (const auto &args : argument_sets) {
		run_result result = run_fake("devices", {}, args);
		EXPECT_EQ(result.exit_status, plain.exit_status) << args[0];
		EXPECT_EQ(result.out, plain.out) << args[0];
	}
}

class Encoding : public testing::Test {
protected:
	// A Latin-1 locale of our own, since a fresh machine has none installed.
	static void SetUpTestSuite()
	{
		// The result is ignored because the directory may remain from an earlier run.
		mkdir(LOCALE_WORK_DIR, 0755);
		std::string command = "localedef -c -i en_US -f ISO-8859-1 " LOCALE_WORK_DIR
				      "/en_US.ISO-8859-1 >/dev/null 2>&1";
		// localedef reports warnings with a failing status even when it builds
		// the locale; the test below checks that the locale is there.
		int status = std::system(command.c_str());
		(void)status;
	}
};

TEST_F(Encoding, NamesComeOutInTheUsersEncoding)
{
	ASSERT_EQ(access(LOCALE_WORK_DIR "/en_US.ISO-8859-1/LC_CTYPE", R_OK), 0)
		<< "localedef could not build the Latin-1 locale";
	// The name holds U+00E9, U+03A9 and U+1D11E. UTF-8 writes them in two, two and four bytes;
	// Latin-1 has only the first, as 0xe9, so the others become one '?' each; the C locale
	// replaces all three.
	const struct {
		std::vector<std::string> environment;
		const char *name;
	} cases[] = {
		{{"LC_ALL=C.UTF-8"}, "Caf\xc3\xa9 \xce\xa9 \xf0\x9d\x84\x9e end"},
		{{"LANG=C.UTF-8"}, "Caf\xc3\xa9 \xce\xa9 \xf0\x9d\x84\x9e end"},
		{{"LOCPATH=" LOCALE_WORK_DIR, "LC_ALL=en_US.ISO-8859-1"}, "Caf\xe9 ? ? end"},
		{{"LC_ALL=C"}, "Caf? ? ? end"},
		{{}, "Caf? ? ? end"},
		// A locale no machine has for the rest, the character type still the user's:
		// the encoding is that of LC_CTYPE, unless LC_ALL overrides it.
		{{"LC_CTYPE=C.UTF-8", "LANG=xx_XX.UTF-8"}, "Caf\xc3\xa9 \xce\xa9 \xf0\x9d\x84\x9e end"},
		{{"LC_CTYPE=C.UTF-8", "LC_ALL=xx_XX.UTF-8"}, "Caf? ? ? end"},
	};

	for (const auto &c : cases) {
		const std::string line = std::string("DevID # 0 [") + c.name + "]\n";
		run_result result = run_fake("accented", c.environment);
		EXPECT_EQ(result.exit_status, 0);
		// back() must not be called on an empty vector, hence the separate text for the case
		// without settings.
		EXPECT_EQ(result.out, "MIDI Input Devices:\n" + line + "MIDI Output Devices:\n" + line)
			<< (c.environment.empty() ? "no locale set" : c.environment.back());
	}
}

bool machine_has_sequencer(void)
{
	// F_OK asks only whether the node exists, so the test is also skipped where the user may not
	// open it.
	return access("/dev/snd/seq", F_OK) == 0;
}

// The line's wording is the unit tests'; here, that it reaches a user.
TEST(RealExecutable, ListsNothingAndSaysWhyWithoutASequencer)
{
	if (machine_has_sequencer())
		GTEST_SKIP() << "this machine has a sequencer: its listing is not known in advance";
	for (const std::vector<std::string> &args : {std::vector<std::string>{},
						     std::vector<std::string>{"--list", "x y"}}) {
		run_result result = run(ZAVOTRIN_EXE, args, {"LC_ALL=C.UTF-8"});
		EXPECT_EQ(result.exit_status, 0);
		EXPECT_EQ(result.out, "MIDI Input Devices:\nMIDI Output Devices:\n");
		// Only the fixed beginning is compared, since the reason after the colon may vary; the
		// newline count below then makes sure the message is a single line.
		EXPECT_EQ(result.err.rfind("zavotrin: no ALSA sequencer here (no /dev/snd/seq): ", 0), 0u)
			<< result.err;
		EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
	}
}

TEST(RealExecutable, EndsWithZeroWhateverStdoutIs)
{
	const struct {
		stdout_kind kind;
		const char *what;
	} cases[] = {
		{STDOUT_CLOSED, "closed"},
		{STDOUT_FULL_DEVICE, "/dev/full"},
		{STDOUT_BROKEN_PIPE, "a pipe nobody reads"},
	};

	for (const auto &c : cases) {
		for (const char *program : {ZAVOTRIN_EXE, ZAVOTRIN_FAKE_EXE}) {
			run_result result = run(program, {}, {"ZAVOTRIN_FAKE=devices"}, c.kind);
			// Nothing is captured for these kinds, so the exit status is the only evidence.
			EXPECT_EQ(result.exit_status, 0) << program << " with stdout " << c.what;
		}
	}
}

} // namespace
