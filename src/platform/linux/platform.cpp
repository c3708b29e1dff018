#include "platform.h"

#include <alsa/asoundlib.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

static_assert(sizeof(WCHAR) == 4, "a product name is cut by whole characters, one per WCHAR");

namespace {

// A listing cut short by a closed pipe (zavotrin | head -1) must still end with
// status 0, so a write there has to fail with EPIPE instead of killing us.
const bool sigpipe_ignored = (std::signal(SIGPIPE, SIG_IGN), true);

// The kernel's limits: 192 clients of at most 254 ports each.
const unsigned max_sequencer_ports = 192 * 254;

// Names longer than Windows allows are cut to this many characters.
const size_t max_name_length = MAXPNAMELEN - 1;

// ALSA keeps a port's name in 64 bytes, terminator included.
const size_t max_port_name_bytes = 64;

// Windows allows a command line of 32767 characters; so do we.
const size_t max_command_line = 32767;

const char32_t replacement_character = 0xFFFD;

enum device_kind { MIDI_INPUT, MIDI_OUTPUT };

struct device_table {
	snd_seq_addr_t address[max_sequencer_ports];
	UINT count;
};

device_table input_devices;
device_table output_devices;

snd_seq_t *sequencer;
bool sequencer_opened_once;

/*
 * UTF-8 decoding. Returns the length of the well-formed character at text and
 * stores it in *ch, or 0 when the byte at text starts none (a stray continuation
 * byte, an overlong form, a surrogate, a value past U+10FFFF, or a sequence cut off).
 */
size_t utf8_character(const unsigned char *text, size_t length, char32_t *ch)
{
	unsigned char lead = text[0];
	size_t needed;
	unsigned char low = 0x80, high = 0xBF;

	if (lead < 0x80) {
		*ch = lead;
		return 1;
	}
	if (lead >= 0xC2 && lead <= 0xDF) {
		needed = 2;
		*ch = lead & 0x1F;
	} else if (lead >= 0xE0 && lead <= 0xEF) {
		needed = 3;
		*ch = lead & 0x0F;
		if (lead == 0xE0)
			low = 0xA0;
		else if (lead == 0xED)
			high = 0x9F;
	} else if (lead >= 0xF0 && lead <= 0xF4) {
		needed = 4;
		*ch = lead & 0x07;
		if (lead == 0xF0)
			low = 0x90;
		else if (lead == 0xF4)
			high = 0x8F;
	} else {
		return 0;
	}
	if (length < needed)
		return 0;
	for (size_t i = 1; i < needed; i++) {
		unsigned char next = text[i];
		if (next < low || next > high)
			return 0;
		low = 0x80;
		high = 0xBF;
		*ch = (*ch << 6) | (next & 0x3F);
	}
	return needed;
}

// A control character in a device name would break the one-line-per-device listing.
bool is_control_character(char32_t ch)
{
	return ch < 0x20 || (ch >= 0x7F && ch <= 0x9F);
}

/*
 * Decodes UTF-8 text into out, which has room for capacity characters plus the
 * terminator. Each byte that starts no well-formed character becomes U+FFFD; so
 * do control characters when printable_only is set.
 */
void decode_utf8(const char *text, size_t length, WCHAR *out, size_t capacity,
		 bool printable_only)
{
	const unsigned char *bytes = reinterpret_cast<const unsigned char *>(text);
	size_t written = 0;

	while (length > 0 && written < capacity) {
		char32_t ch;
		size_t used = utf8_character(bytes, length, &ch);
		if (used == 0) {
			ch = replacement_character;
			used = 1;
		} else if (printable_only && is_control_character(ch)) {
			ch = replacement_character;
		}
		out[written++] = static_cast<WCHAR>(ch);
		bytes += used;
		length -= used;
	}
	out[written] = L'\0';
}

/* ALSA sequencer */

void ignore_alsa_error(const char *, int, const char *, int, const char *, ...)
{
}

void close_sequencer(void)
{
	if (sequencer != nullptr) {
		snd_seq_close(sequencer);
		sequencer = nullptr;
	}
}

// No sequencer on this machine at all: not worth a word, there is simply nothing to list.
bool is_missing_sequencer(int err)
{
	return err == -ENOENT || err == -ENODEV || err == -ENXIO;
}

/*
 * Opens the sequencer on first use and keeps it for the rest of the run; a
 * failure is not retried. Read-only is all that queries need, and keeps a
 * sequencer that landed on a closed stdout's descriptor from taking our output.
 */
snd_seq_t *open_sequencer(void)
{
	if (sequencer_opened_once)
		return sequencer;
	sequencer_opened_once = true;

	// libasound prints its own errors on stderr; what is worth saying, we say.
	snd_lib_error_set_handler(ignore_alsa_error);
	int err = snd_seq_open(&sequencer, "default", SND_SEQ_OPEN_INPUT, 0);
	if (err < 0) {
		sequencer = nullptr;
		if (!is_missing_sequencer(err))
			std::fprintf(stderr, "zavotrin: cannot open the ALSA sequencer: %s\n",
				     snd_strerror(err));
		return nullptr;
	}
	std::atexit(close_sequencer);
	return sequencer;
}

/*
 * A device is a port that other programs may connect to in that direction. The
 * System client's timer and announce ports, hidden ports, and ports that carry
 * no MIDI (audio, or untyped) are not devices.
 */
bool is_listed_port(const snd_seq_port_info_t *port, int own_client, device_kind kind)
{
	const unsigned midi_types = SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_SYNTH |
				    SND_SEQ_PORT_TYPE_APPLICATION;
	const unsigned needed = kind == MIDI_INPUT
		? SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ
		: SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE;
	int client = snd_seq_port_info_get_client(port);
	unsigned caps = snd_seq_port_info_get_capability(port);

	if (client == SND_SEQ_CLIENT_SYSTEM || client == own_client)
		return false;
	if (caps & SND_SEQ_PORT_CAP_NO_EXPORT)
		return false;
	if ((snd_seq_port_info_get_type(port) & midi_types) == 0)
		return false;
	return (caps & needed) == needed;
}

// The sequencer hands out clients and their ports in ascending order.
UINT count_devices(device_table *table, device_kind kind)
{
	snd_seq_client_info_t *client;
	snd_seq_port_info_t *port;

	table->count = 0;
	snd_seq_t *seq = open_sequencer();
	if (seq == nullptr)
		return 0;
	int own_client = snd_seq_client_id(seq);

	snd_seq_client_info_alloca(&client);
	snd_seq_port_info_alloca(&port);
	snd_seq_client_info_set_client(client, -1);
	while (snd_seq_query_next_client(seq, client) >= 0) {
		snd_seq_port_info_set_client(port, snd_seq_client_info_get_client(client));
		snd_seq_port_info_set_port(port, -1);
		while (snd_seq_query_next_port(seq, port) >= 0) {
			if (table->count < max_sequencer_ports &&
			    is_listed_port(port, own_client, kind))
				table->address[table->count++] = *snd_seq_port_info_get_addr(port);
		}
	}
	return table->count;
}

MMRESULT read_device_name(const device_table *table, UINT_PTR device_id, WCHAR *name)
{
	snd_seq_port_info_t *port;

	if (device_id >= table->count)
		return MMSYSERR_BADDEVICEID;
	if (sequencer == nullptr)
		return MMSYSERR_NODRIVER;
	const snd_seq_addr_t &address = table->address[device_id];
	snd_seq_port_info_alloca(&port);
	if (snd_seq_get_any_port_info(sequencer, address.client, address.port, port) < 0)
		return MMSYSERR_NODRIVER;

	const char *port_name = snd_seq_port_info_get_name(port);
	decode_utf8(port_name, strnlen(port_name, max_port_name_bytes), name, max_name_length,
		    true);
	return MMSYSERR_NOERROR;
}

} // namespace

HMODULE GetModuleHandleW(LPCWSTR module_name)
{
	if (module_name != nullptr)
		return nullptr;
	// A null name asks the loader for the main program, which it never unloads.
	return static_cast<HMODULE>(dlopen(nullptr, RTLD_LAZY | RTLD_NOLOAD));
}

LPWSTR GetCommandLineW(void)
{
	static char raw[max_command_line * 4];
	static WCHAR command_line[max_command_line + 1];
	static bool read_once;

	if (read_once)
		return command_line;
	read_once = true;

	size_t length = 0;
	int fd = open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
	if (fd >= 0) {
		ssize_t got;
		while (length < sizeof raw &&
		       (got = read(fd, raw + length, sizeof raw - length)) > 0)
			length += static_cast<size_t>(got);
		close(fd);
	}
	// Arguments come separated and ended by NUL bytes.
	while (length > 0 && raw[length - 1] == '\0')
		length--;
	for (size_t i = 0; i < length; i++) {
		if (raw[i] == '\0')
			raw[i] = ' ';
	}
	decode_utf8(raw, length, command_line, max_command_line, false);
	return command_line;
}

UINT midiInGetNumDevs(void)
{
	return count_devices(&input_devices, MIDI_INPUT);
}

MMRESULT midiInGetDevCapsW(UINT_PTR device_id, LPMIDIINCAPSW caps, UINT caps_size)
{
	if (caps == nullptr || caps_size < sizeof *caps)
		return MMSYSERR_INVALPARAM;
	return read_device_name(&input_devices, device_id, caps->szPname);
}

UINT midiOutGetNumDevs(void)
{
	return count_devices(&output_devices, MIDI_OUTPUT);
}

MMRESULT midiOutGetDevCapsW(UINT_PTR device_id, LPMIDIOUTCAPSW caps, UINT caps_size)
{
	if (caps == nullptr || caps_size < sizeof *caps)
		return MMSYSERR_INVALPARAM;
	return read_device_name(&output_devices, device_id, caps->szPname);
}
