// SPDX-FileCopyrightText: 2026 The Zavotrin developers
// SPDX-License-Identifier: MIT

// Runs inside the test guest beside zavotrin:
//   seq_helper ports       creates the user-space test ports and a MIDI 2.0 client (its
//                          endpoint port refused, it says why: "endpoint refused: ..."),
//                          says "ready", waits to be killed
//   seq_helper many N [C]  opens C clients (1 if not given) of N plain MIDI ports each,
//                          says "ready", waits to be killed
//   seq_helper churn       creates, renames and deletes ports and opens and closes clients
//                          as fast as it can, each port named with the tag of what it is
//                          (see churn_tags); says "ready" once it has ports, and on
//                          SIGTERM prints how much it did and exits
//   seq_helper interleave N PROGRAM ARGS... [-- PROGRAM ARGS...]...
//                          runs the programs in turn, N rounds, output discarded, and
//                          prints one line for each round: for each program in the
//                          order given, the wall, user and system time of its run in
//                          microseconds and its peak resident memory (ru_maxrss) in KiB
//   seq_helper open N      times N opens and closes of the sequencer from a process
//                          that is already running: through the ALSA configuration
//                          ("default") and through a configuration of one line; one
//                          median in microseconds on each line
//   seq_helper query       prints what the kernel says of every port, inactive ones
//                          included: one line "CLIENT PORT CAPABILITY TYPE DIRECTION
//                          NAME" each, capability, type and direction in hex; and
//                          of every MIDI 2.0 client's function blocks: one line
//                          "block CLIENT BLOCK DIRECTION ACTIVE FIRST_GROUP GROUPS" each
#include <alsa/asoundlib.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

const unsigned in = SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ;
const unsigned out = SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE;
const unsigned midi = SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION;
// The kernel's MIDI 2.0 bits (from 6.5 on), which Debian 12's alsa-lib headers lack.
const unsigned cap_inactive = 1u << 8;
const unsigned cap_ump_endpoint = 1u << 9;
const unsigned type_ump = 1u << 7;

struct test_port {
	std::string name;
	unsigned caps;
	unsigned type;
};

std::vector<test_port> test_ports(void)
{
	std::string clefs, keys = "A";
	for (int i = 0; i < 21; i++) {
		clefs += "\xf0\x9d\x84\x9e"; // U+1D11E; ALSA keeps 63 bytes, cutting the 16th
		keys += "\xe9\x8d\xb5";       // U+9375; ALSA cuts the 21st after two bytes
	}
	return {
		{"Caf\xc3\xa9 \xce\xa9 \xf0\x9d\x84\x9e \xd0\x9f\xd1\x80\xd0\xb8", in | out, midi},
		{"Caf\xc3\xa9 cr\xc3\xa8me", in | out, midi}, // within one byte per character
		{"A port name much longer than thirty-one characters", in | out, midi},
		{"Ends in two spaces  ", in | out, midi}, // printed whole, nothing trimmed
		{clefs, in | out, midi},
		{keys, in | out, midi},
		// Line and paragraph separators, direction embeddings, overrides, isolates.
		{"Bidi \xe2\x80\xaa\xe2\x80\xae x \xe2\x81\xa6\xe2\x81\xa9 y \xe2\x80\xa8\xe2\x80\xa9 z",
		 in | out, midi},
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

/*
 * A MIDI 2.0 device as alsa-lib's snd_seq_create_ump_endpoint makes one in a
 * user client: port 0 the endpoint, with the MIDI type and the UMP bit, then
 * its groups, one without a function block and so inactive.
 */
void create_midi2_client(void)
{
	snd_seq_t *seq = open_client("Zavotrin MIDI 2.0");
	int err = snd_seq_create_simple_port(seq, "MIDI 2.0", in | out | cap_ump_endpoint,
					     SND_SEQ_PORT_TYPE_MIDI_GENERIC | type_ump);
	if (err < 0)
		std::printf("endpoint refused: %s\n", snd_strerror(err));
	create_port(seq, {"Group 1 (Zavotrin)", in | out, SND_SEQ_PORT_TYPE_MIDI_GENERIC | type_ump});
	create_port(seq, {"Group 2 (Zavotrin)", in | out | cap_inactive,
			  SND_SEQ_PORT_TYPE_MIDI_GENERIC | type_ump});
}

[[noreturn]] void report_ready_and_wait(void)
{
	std::puts("ready");
	std::fflush(stdout);
	for (;;)
		pause();
}

/*
 * What a churning port is, as the first word of its name says: the listing
 * cuts names to 31 characters and shows control characters as U+FFFD, so the
 * tag comes first and is plain ASCII.
 */
struct churn_tag {
	const char *tag;
	unsigned caps;
	unsigned type;
};

const churn_tag churn_tags[] = {
	{"IN ", in, midi},
	{"OUT ", out, midi},
	{"BOTH ", in | out, SND_SEQ_PORT_TYPE_SYNTH},
	{"NONE ", SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_WRITE, midi},
	{"NONE ", in | out | SND_SEQ_PORT_CAP_NO_EXPORT, midi},
	{"NONE ", in | out, 0},
	{"NONE ", 0, midi},
	{"NONE ", in | out | cap_ump_endpoint, midi | type_ump},
	{"NONE ", in | out | cap_inactive, midi | type_ump},
};
const unsigned churn_kinds = sizeof churn_tags / sizeof churn_tags[0];

// The rest of a churning port's name: every kind a driver or a program may give.
std::string churn_body(unsigned serial)
{
	std::string clefs;
	for (int i = 0; i < 16; i++)
		clefs += "\xf0\x9d\x84\x9e"; // cut by ALSA inside a character, whatever the tag
	const std::string bodies[] = {
		"Caf\xc3\xa9 \xce\xa9 \xd0\x9f\xd1\x80\xd0\xb8",
		clefs,
		"bad \xff\xfe \xc3 \xe2\x82 \xed\xa0\x80 \xc0\xaf end",
		"line\nbreak\ttab\x1b[31mred\x7f del \xc2\x85 c1",
		"%s %n %ls %d%% %99999999s",
		"A port name much longer than sixty bytes, which ALSA cuts to sixty-three",
		"Plain",
	};
	return bodies[serial % (sizeof bodies / sizeof bodies[0])] + " " + std::to_string(serial);
}

volatile std::sig_atomic_t churn_stop;

void stop_churning(int)
{
	churn_stop = 1;
}

struct churn_port {
	snd_seq_t *seq;
	int port;
	const churn_tag *kind;
};

struct churn_counts {
	unsigned long created, renamed, deleted, clients;
};

void churn_create(snd_seq_t *seq, unsigned serial, std::vector<churn_port> *ports,
		  churn_counts *counts)
{
	const churn_tag &kind = churn_tags[serial % churn_kinds];
	std::string name = kind.tag + churn_body(serial / churn_kinds);
	int port = snd_seq_create_simple_port(seq, name.c_str(), kind.caps, kind.type);
	if (port >= 0) {
		ports->push_back({seq, port, &kind});
		counts->created++;
	}
}

// A new name of the same kind: the tag stays true of the port.
void churn_rename(const churn_port &port, unsigned serial, churn_counts *counts)
{
	snd_seq_port_info_t *info;
	snd_seq_port_info_alloca(&info);
	if (snd_seq_get_port_info(port.seq, port.port, info) < 0)
		return;
	std::string name = port.kind->tag + churn_body(serial);
	snd_seq_port_info_set_name(info, name.c_str());
	if (snd_seq_set_port_info(port.seq, port.port, info) >= 0)
		counts->renamed++;
}

[[noreturn]] void churn(void)
{
	std::signal(SIGTERM, stop_churning);
	snd_seq_t *steady = open_client("Churn");
	snd_seq_t *passing = nullptr;
	std::vector<churn_port> ports;
	churn_counts counts{};
	unsigned serial = 0;
	bool said_ready = false;

	while (!churn_stop) {
		serial++;
		// Now and then a whole client with its ports comes and goes.
		if (serial % 97 == 0) {
			if (passing != nullptr) {
				ports.erase(std::remove_if(ports.begin(), ports.end(),
							   [passing](const churn_port &p) {
								   return p.seq == passing;
							   }),
					    ports.end());
				snd_seq_close(passing);
				passing = nullptr;
			} else {
				passing = open_client("Churn passing \xce\xa9 %s");
				counts.clients++;
				for (unsigned i = 0; i < 7; i++)
					churn_create(passing, serial + i, &ports, &counts);
			}
		}
		if (ports.size() < 24 || (serial % 3 != 0 && ports.size() < 48)) {
			churn_create(steady, serial, &ports, &counts);
		} else if (serial % 2 == 0) {
			churn_rename(ports[serial % ports.size()], serial, &counts);
		} else {
			size_t victim = (serial * 7919u) % ports.size();
			snd_seq_delete_simple_port(ports[victim].seq, ports[victim].port);
			ports.erase(ports.begin() + static_cast<long>(victim));
			counts.deleted++;
		}
		if (!said_ready && ports.size() >= 24) {
			std::puts("ready");
			std::fflush(stdout);
			said_ready = true;
		}
	}
	std::printf("created %lu renamed %lu deleted %lu clients %lu\n", counts.created,
		    counts.renamed, counts.deleted, counts.clients);
	std::exit(0);
}

struct run_times {
	long wall, user, system, peak_kib;
};

long microseconds(const timeval &t)
{
	return static_cast<long>(t.tv_sec) * 1000000 + static_cast<long>(t.tv_usec);
}

run_times run_once(char **argv)
{
	auto start = std::chrono::steady_clock::now();
	pid_t child = fork();
	if (child == 0) {
		int null_fd = open("/dev/null", O_WRONLY);
		if (null_fd < 0)
			_exit(127);
		dup2(null_fd, 1);
		dup2(null_fd, 2);
		execv(argv[0], argv);
		_exit(127);
	}
	int status;
	rusage usage{};
	wait4(child, &status, 0, &usage);
	auto end = std::chrono::steady_clock::now();
	if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
		std::fprintf(stderr, "seq_helper: %s failed\n", argv[0]);
		std::exit(2);
	}
	long wall = static_cast<long>(
		std::chrono::duration_cast<std::chrono::microseconds>(end - start).count());
	return {wall, microseconds(usage.ru_utime), microseconds(usage.ru_stime), usage.ru_maxrss};
}

long median(std::vector<long> values)
{
	std::sort(values.begin(), values.end());
	return values[values.size() / 2];
}

int interleave(int rounds, int argc, char **argv)
{
	std::vector<char **> programs{argv};
	for (int i = 0; i < argc; i++) {
		if (std::strcmp(argv[i], "--") == 0) {
			argv[i] = nullptr;
			programs.push_back(argv + i + 1);
		}
	}
	// Runs close in time share the load of the machine: a round's ratios are fair.
	for (int round = 0; round < rounds; round++) {
		for (size_t p = 0; p < programs.size(); p++) {
			run_times t = run_once(programs[p]);
			std::printf("%s%ld %ld %ld %ld", p > 0 ? " " : "", t.wall, t.user, t.system,
				    t.peak_kib);
		}
		std::printf("\n");
	}
	return 0;
}

// What the configuration files cost once the process runs: the sequencer itself is the same.
int time_opens(int count)
{
	static const char one_line[] = "seq.default { type hw }";
	snd_config_t *small;
	snd_input_t *text;

	if (snd_config_top(&small) < 0 ||
	    snd_input_buffer_open(&text, one_line, sizeof one_line - 1) < 0 ||
	    snd_config_load(small, text) < 0)
		return 2;
	snd_input_close(text);
	std::vector<long> with_files, without;
	for (int i = 0; i < count; i++) {
		for (int files = 1; files >= 0; files--) {
			snd_seq_t *seq;
			// The library keeps the files' configuration once read; read it each time.
			snd_config_update_free_global();
			auto start = std::chrono::steady_clock::now();
			int err = files ? snd_seq_open(&seq, "default", SND_SEQ_OPEN_INPUT, 0)
					: snd_seq_open_lconf(&seq, "default", SND_SEQ_OPEN_INPUT, 0,
							     small);
			// Without a sequencer the open fails after the same reading.
			if (err >= 0)
				snd_seq_close(seq);
			auto end = std::chrono::steady_clock::now();
			(files ? with_files : without)
				.push_back(static_cast<long>(
					std::chrono::duration_cast<std::chrono::microseconds>(end - start)
						.count()));
		}
	}
	std::printf("%ld\n%ld\n", median(with_files), median(without));
	return 0;
}

/*
 * The kernel's port record from 6.5 on, which alsa-lib hands over as it is:
 * Debian 12's alsa-lib has no getter for its direction field.
 */
struct kernel_port_info {
	snd_seq_addr_t addr;
	char name[64];
	unsigned capability, type;
	int midi_channels, midi_voices, synth_voices, read_use, write_use;
	void *kernel;
	unsigned flags;
	unsigned char time_queue, direction, ump_group;
	char reserved[57];
};

unsigned char port_direction(const snd_seq_port_info_t *port)
{
	kernel_port_info raw;
	std::memcpy(&raw, port, sizeof raw);
	return raw.direction;
}

/*
 * The kernel's request for a client's UMP endpoint or function block record
 * (6.5 on), which Debian 12's kernel headers and alsa-lib lack. Both it and
 * the block record are packed, so a 32-bit program on a 64-bit kernel reads
 * them as they are, unlike the port record, whose direction such a program
 * gets from the wrong byte (seq_compat.c copies the port record by the old
 * 32-bit layout).
 */
struct client_ump_info {
	int client;
	int type; // 1 + N for function block N
	unsigned char info[512];
} __attribute__((packed));
const unsigned long get_client_ump_info = _IOWR('S', 0x12, client_ump_info);
const int max_blocks = 32;
// Where struct snd_ump_block_info keeps them: after int card, int device, u8 block_id.
const int block_direction = 9, block_active = 10, block_first_group = 11, block_groups = 12;

/*
 * The function blocks of a client: the kernel answers EBADFD for a client
 * that is not MIDI 2.0, ENODEV for a block it does not have.
 */
void print_blocks(int fd, int client)
{
	for (int block = 0; block < max_blocks; block++) {
		client_ump_info request{};
		request.client = client;
		request.type = 1 + block;
		if (ioctl(fd, get_client_ump_info, &request) < 0) {
			if (errno == ENODEV)
				continue;
			return;
		}
		std::printf("block %d %d %x %d %d %d\n", client, block, request.info[block_direction],
			    request.info[block_active], request.info[block_first_group],
			    request.info[block_groups]);
	}
}

int query_ports(void)
{
	if (snd_seq_port_info_sizeof() != sizeof(kernel_port_info)) {
		std::fputs("seq_helper: alsa-lib's port record is not the kernel's\n", stderr);
		return 2;
	}
	snd_seq_t *seq = open_client("Zavotrin query");
	pollfd descriptor;
	if (snd_seq_poll_descriptors(seq, &descriptor, 1, POLLIN) != 1) {
		std::fputs("seq_helper: no descriptor of the sequencer\n", stderr);
		return 2;
	}
	snd_seq_client_info_t *client;
	snd_seq_port_info_t *port;
	snd_seq_client_info_alloca(&client);
	snd_seq_port_info_alloca(&port);
	snd_seq_client_info_set_client(client, -1);
	while (snd_seq_query_next_client(seq, client) >= 0) {
		snd_seq_port_info_set_client(port, snd_seq_client_info_get_client(client));
		snd_seq_port_info_set_port(port, -1);
		// The kernel skips inactive ports unless the request asks for them, each time.
		for (;;) {
			snd_seq_port_info_set_capability(port, cap_inactive);
			if (snd_seq_query_next_port(seq, port) < 0)
				break;
			std::printf("%d %d %x %x %x %s\n", snd_seq_port_info_get_client(port),
				    snd_seq_port_info_get_port(port),
				    snd_seq_port_info_get_capability(port),
				    snd_seq_port_info_get_type(port), port_direction(port),
				    snd_seq_port_info_get_name(port));
		}
		print_blocks(descriptor.fd, snd_seq_client_info_get_client(client));
	}
	return 0;
}

} // namespace

int main(int argc, char **argv)
{
	if (argc == 2 && std::strcmp(argv[1], "ports") == 0) {
		snd_seq_t *seq = open_client("Zavotrin test");
		for (const test_port &port : test_ports())
			create_port(seq, port);
		create_midi2_client();
		report_ready_and_wait();
	}
	if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "many") == 0) {
		int count = std::atoi(argv[2]);
		int clients = argc == 4 ? std::atoi(argv[3]) : 1;
		for (int c = 0; c < clients; c++) {
			snd_seq_t *seq = open_client("Zavotrin many");
			for (int i = 0; i < count; i++)
				create_port(seq, {"Many " + std::to_string(i), in | out, midi});
		}
		report_ready_and_wait();
	}
	if (argc == 2 && std::strcmp(argv[1], "churn") == 0)
		churn();
	if (argc >= 4 && std::strcmp(argv[1], "interleave") == 0 && std::atoi(argv[2]) >= 1)
		return interleave(std::atoi(argv[2]), argc - 3, argv + 3);
	if (argc == 3 && std::strcmp(argv[1], "open") == 0 && std::atoi(argv[2]) >= 1)
		return time_opens(std::atoi(argv[2]));
	if (argc == 2 && std::strcmp(argv[1], "query") == 0)
		return query_ports();
	std::fputs("usage: seq_helper ports | many N [CLIENTS] | churn"
		   " | interleave N PROGRAM [ARGS...] [-- PROGRAM [ARGS...]]... | open N | query\n",
		   stderr);
	return 2;
}
