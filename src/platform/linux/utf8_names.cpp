// SPDX-FileCopyrightText: 2026 The Zavotrin developers
// SPDX-License-Identifier: MIT

#include "utf8_names.h"

#include <cstring>

// Written out here rather than taken from mbrtowc: names must decode the same
// whatever locale the user runs in, and the C library's UTF-8 decoding is
// only there when the locale's encoding is UTF-8.

namespace {

const char32_t replacement_character = 0xFFFD;

// What utf8_character returns for a character that the text ends in the middle of.
const size_t cut_short = static_cast<size_t>(-1);

/*
 * Returns the length of the well-formed character at text and stores it in *ch,
 * cut_short when the text ends before the character does (every byte so far as
 * that character's would be), or 0 when the byte at text starts none.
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
	for (size_t i = 1; i < needed; i++) {
		if (i == length)
			return cut_short;
		unsigned char next = text[i];
		if (next < low || next > high)
			return 0;
		low = 0x80;
		high = 0xBF;
		*ch = (*ch << 6) | (next & 0x3F);
	}
	return needed;
}

// Decodes as decode_utf8 does; a character cut short at the very end of the text
// is left out when drop_cut_end is true.
size_t decode(const char *text, size_t length, bool drop_cut_end, WCHAR *out, size_t capacity)
{
	const unsigned char *bytes = reinterpret_cast<const unsigned char *>(text);
	size_t written = 0;

	while (length > 0 && written < capacity) {
		char32_t ch;
		size_t used = utf8_character(bytes, length, &ch);
		if (used == cut_short && drop_cut_end)
			break;
		if (used == 0 || used == cut_short) {
			ch = replacement_character;
			used = 1;
		}
		out[written++] = static_cast<WCHAR>(ch);
		bytes += used;
		length -= used;
	}
	out[written] = L'\0';
	return written;
}

} // namespace

size_t decode_utf8(const char *text, size_t length, WCHAR *out, size_t capacity)
{
	return decode(text, length, false, out, capacity);
}

size_t decode_port_name(const char *name, WCHAR *out, size_t capacity)
{
	const unsigned char *bytes = reinterpret_cast<const unsigned char *>(name);
	size_t limit = capacity < port_name_bytes ? capacity : port_name_bytes;
	size_t kept = 0;

	// Most names are ASCII, and a name is decoded for every query of it: as far
	// as it is ASCII (a byte from 1 to 0x7F) it is only widened, which is all
	// of it when it is all ASCII or fills out before anything else.
	while (kept < limit && bytes[kept] - 1u < 0x7Fu) {
		out[kept] = bytes[kept];
		kept++;
	}
	if (kept == limit || bytes[kept] == '\0') {
		out[kept] = L'\0';
		return kept;
	}
	size_t length = strnlen(name, port_name_bytes);
	return decode(name, length, length >= port_name_bytes - 1, out, capacity);
}
