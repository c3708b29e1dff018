// SPDX-FileCopyrightText: 2026 The Zavotrin developers
// SPDX-License-Identifier: MIT

#include "listing.h"

#include "console.h"
#include "platform.h"

#include <cstring>

namespace {

const WCHAR replacement_character = 0xFFFD;

/*
 * A name comes from a driver, a device's own descriptor or any local program: a
 * line break in it would break the one line per device, an escape sequence would
 * act on the user's terminal. The line and paragraph separators (U+2028, U+2029)
 * end a line for many readers of text, and the bidirectional embeddings,
 * overrides and isolates (U+202A to U+202E, U+2066 to U+2069) make a terminal or
 * an editor show a line's characters in another order than they are.
 */
bool misleads_the_reader(WCHAR ch)
{
	return ch < 0x20 || (ch >= 0x7F && ch <= 0x9F) || (ch >= 0x2028 && ch <= 0x202E) ||
	       (ch >= 0x2066 && ch <= 0x2069);
}

/*
 * A faulty driver may fill the whole name field and leave out the terminator;
 * only what fits in the field, at most MAXPNAMELEN - 1 characters, is printed.
 */
void print_device_line(UINT device_id, const WCHAR (&product_name)[MAXPNAMELEN])
{
	WCHAR name[MAXPNAMELEN];

	std::memcpy(name, product_name, sizeof name);
	name[MAXPNAMELEN - 1] = L'\0';
	for (WCHAR *ch = name; *ch != L'\0'; ch++) {
		if (misleads_the_reader(*ch))
			*ch = replacement_character;
	}
	console_print(L"DevID #%2d [%s]\n", static_cast<int>(device_id), name);
}

} // namespace

void list_midi_devices(void)
{
	MIDIINCAPSW in_caps;
	MIDIOUTCAPSW out_caps;

	console_print(L"MIDI Input Devices:\n");
	UINT in_count = midiInGetNumDevs();
	for (UINT id = 0; id < in_count; id++) {
		// A query that fails leaves the record as it was: zeroed, an empty name.
		std::memset(&in_caps, 0, sizeof in_caps);
		midiInGetDevCapsW(id, &in_caps, sizeof in_caps);
		print_device_line(id, in_caps.szPname);
	}

	console_print(L"MIDI Output Devices:\n");
	UINT out_count = midiOutGetNumDevs();
	for (UINT id = 0; id < out_count; id++) {
		std::memset(&out_caps, 0, sizeof out_caps);
		midiOutGetDevCapsW(id, &out_caps, sizeof out_caps);
		print_device_line(id, out_caps.szPname);
	}
}
