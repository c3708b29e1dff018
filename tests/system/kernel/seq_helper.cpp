// Runs inside the test guest beside zavotrin:
//   seq_helper ports       creates the user-space test ports, says "ready", waits to be killed
//   seq_helper many N      creates N plain MIDI ports, says "ready", waits to be killed
//   seq_helper time N PROGRAM ARGS...
//                          runs PROGRAM N times, output discarded, and prints the
//                          median wall time of one run in microseconds
#include <alsa/asoundlib.h>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

const unsigned in = SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ;
const unsigned out = SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE;
const unsigned midi = SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION;

struct test_port {
	std::string name;
	unsigned caps;
	unsigned type;
};

std::vector<test_port> test_ports(void)
{
	std::string clefs;
	for (int i = 0; i < 21; i++)
		clefs += "\xf0\x9d\x84\x9e"; // U+1D11E; ALSA keeps 63 bytes, cutting the 16th
	return {
		{"Caf\xc3\xa9 \xce\xa9 \xf0\x9d\x84\x9e \xd0\x9f\xd1\x80\xd0\xb8", in | out, midi},
		{"A port name much longer than thirty-one characters", in | out, midi},
		{clefs, in | out, midi},
		{"Read only", in, midi},
		{"Write only", out, midi},
		{"No subscription", SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_WRITE, midi},
		{"Hidden", in | out | SND_SEQ_PORT_CAP_NO_EXPORT, midi},
		{"Untyped", in | out, 0},
	};
}

snd_seq_t *open_client(const char *name)
{
	snd_seq_t *seq;
	if (snd_seq_open(&seq, "default", SND_SEQ_OPEN_DUPLEX, 0) < 0) {
		std::perror("seq_helper: snd_seq_open");
		std::exit(2);
	}
	snd_seq_set_client_name(seq, name);
	return seq;
}

void create_port(snd_seq_t *seq, const test_port &port)
{
	if (snd_seq_create_simple_port(seq, port.name.c_str(), port.caps, port.type) < 0) {
		std::fprintf(stderr, "seq_helper: cannot create port %s\n", port.name.c_str());
		std::exit(2);
	}
}

[[noreturn]] void report_ready_and_wait(void)
{
	std::puts("ready");
	std::fflush(stdout);
	for (;;)
		pause();
}

long run_once_us(char **argv)
{
	auto start = std::chrono::steady_clock::now();
	pid_t child = fork();
	if (child == 0) {
		int null_fd = open("/dev/null", O_WRONLY);
		dup2(null_fd, 1);
		dup2(null_fd, 2);
		execv(argv[0], argv);
		_exit(127);
	}
	int status;
	waitpid(child, &status, 0);
	auto end = std::chrono::steady_clock::now();
	if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
		std::fprintf(stderr, "seq_helper: %s failed\n", argv[0]);
		std::exit(2);
	}
	return static_cast<long>(
		std::chrono::duration_cast<std::chrono::microseconds>(end - start).count());
}

} // namespace

int main(int argc, char **argv)
{
	if (argc == 2 && std::strcmp(argv[1], "ports") == 0) {
		snd_seq_t *seq = open_client("Zavotrin test");
		for (const test_port &port : test_ports())
			create_port(seq, port);
		report_ready_and_wait();
	}
	if (argc == 3 && std::strcmp(argv[1], "many") == 0) {
		snd_seq_t *seq = open_client("Zavotrin many");
		int count = std::atoi(argv[2]);
		for (int i = 0; i < count; i++)
			create_port(seq, {"Many " + std::to_string(i), in | out, midi});
		report_ready_and_wait();
	}
	if (argc >= 4 && std::strcmp(argv[1], "time") == 0) {
		int runs = std::atoi(argv[2]);
		if (runs < 1)
			return 2;
		std::vector<long> times;
		for (int i = 0; i < runs; i++)
			times.push_back(run_once_us(argv + 3));
		std::sort(times.begin(), times.end());
		std::printf("%ld\n", times[times.size() / 2]);
		return 0;
	}
	std::fputs("usage: seq_helper ports | many N | time N PROGRAM [ARGS...]\n", stderr);
	return 2;
}
