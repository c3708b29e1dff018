// SPDX-FileCopyrightText: 2026 The Zavotrin developers
// SPDX-License-Identifier: MIT

#include "encode_for_locale.h"

#include <clocale>
#include <cstring>
#include <cwchar>

namespace {

// Far longer than any line the program prints (at most 50 characters or so);
// a longer line is encoded one character at a time.
const size_t max_whole_line = 256;

// Locale names longer than this are not remembered (and ASCII not copied).
const size_t max_locale_name = 256;

// Where wchar_t is UTF-16, a character outside the BMP takes two units.
size_t units_of_character(const wchar_t *text, size_t length)
{
	if (sizeof(wchar_t) == 2 && length >= 2) {
		unsigned first = static_cast<unsigned>(text[0]) & 0xFFFF;
		unsigned second = static_cast<unsigned>(text[1]) & 0xFFFF;
		if (first >= 0xD800 && first <= 0xDBFF && second >= 0xDC00 && second <= 0xDFFF)
			return 2;
	}
	return 1;
}

/*
 * Some C libraries convert a character their encoding lacks to a look-alike
 * (Ω to O, é to e) instead of failing: a character is represented only if its
 * bytes read back as that same character. The bytes must be followed by a NUL
 * byte, which marks the end for a decoder that waits to see whether the next
 * character combines with this one.
 */
bool reads_back_as(const char *bytes, size_t length, wchar_t expected)
{
	std::mbstate_t state{};
	wchar_t read_back;

	return std::mbrtowc(&read_back, bytes, length + 1, &state) == length &&
	       read_back == expected;
}

// The most one character can take: its units, then the end of the conversion.
const size_t max_character_bytes = 3 * MB_LEN_MAX;

/*
 * Encodes one character (units wide characters) into out, which holds
 * max_character_bytes, from and back to the initial state: an encoding that
 * holds a character back to see whether the next one combines with it
 * (EUC-JISX0213, TCVN5712-1) hands it over when the conversion ends. Returns
 * the number of bytes, which a NUL byte follows, or 0 when the encoding lacks
 * the character.
 */
size_t encode_character(const wchar_t *character, size_t units, char *out)
{
	std::mbstate_t state{};
	size_t bytes = 0;

	for (size_t i = 0; i <= units; i++) {
		size_t got = std::wcrtomb(out + bytes, i < units ? character[i] : L'\0', &state);
		if (got == static_cast<size_t>(-1))
			return 0;
		bytes += got;
	}
	bytes--; // the NUL byte that ended the conversion
	if (units == 1 && !reads_back_as(out, bytes, character[0]))
		return 0;
	return bytes;
}

/*
 * Converts length wide characters to the current locale's encoding, one character
 * at a time, so that one the encoding lacks costs that character alone and not the
 * rest of the line: it becomes one '?'. Returns the number of bytes stored in out,
 * which holds capacity bytes.
 */
size_t encode_each_character(const wchar_t *text, size_t length, char *out, size_t capacity)
{
	size_t stored = 0;

	while (length > 0 && stored < capacity) {
		char character[max_character_bytes];
		size_t units = units_of_character(text, length);
		size_t bytes = encode_character(text, units, character);
		if (bytes == 0 || bytes > capacity - stored) {
			out[stored++] = '?';
		} else {
			std::memcpy(out + stored, character, bytes);
			stored += bytes;
		}
		text += units;
		length -= units;
	}
	return stored;
}

/*
 * Whether each ASCII character is a byte of its own value in the current
 * locale's encoding, and reads back as itself: then a line of ASCII characters
 * is its own encoding. Worked out once for each locale the process selects.
 */
bool ascii_is_its_own_encoding(void)
{
	static char checked_locale[max_locale_name];
	static bool answer;
	const char *locale = std::setlocale(LC_CTYPE, nullptr);

	if (locale == nullptr)
		return false;
	if (checked_locale[0] != '\0' && std::strcmp(locale, checked_locale) == 0)
		return answer;
	size_t name_length = std::strlen(locale);
	if (name_length >= sizeof checked_locale)
		return false;
	answer = true;
	for (wchar_t ch = 1; ch < 0x80 && answer; ch++) {
		char bytes[max_character_bytes];
		answer = encode_character(&ch, 1, bytes) == 1 && bytes[0] == static_cast<char>(ch);
	}
	std::memcpy(checked_locale, locale, name_length + 1);
	return answer;
}

/*
 * The encoding of a line of ASCII characters in such a locale. The line is
 * copied before it is known to be ASCII, in one pass the compiler can widen;
 * when it is not, nothing may be taken from out.
 */
bool copy_if_ascii(const wchar_t *text, size_t length, char *out)
{
	unsigned long bits = 0;

	for (size_t i = 0; i < length; i++) {
		bits |= static_cast<unsigned long>(text[i]);
		out[i] = static_cast<char>(text[i]);
	}
	return bits < 0x80 && ascii_is_its_own_encoding();
}

const size_t not_whole = static_cast<size_t>(-1);

/*
 * Most lines convert whole: one call each way instead of two per character. The
 * line (terminated text of length characters) must read back exactly, or
 * not_whole is returned and nothing may be taken from out.
 */
size_t encode_whole_line(const wchar_t *text, size_t length, char *out, size_t capacity)
{
	std::mbstate_t state{};
	const wchar_t *unconverted = text;
	wchar_t read_back[max_whole_line];

	if (length >= max_whole_line)
		return not_whole;
	size_t bytes = std::wcsrtombs(out, &unconverted, capacity, &state);
	if (bytes == not_whole || unconverted != nullptr)
		return not_whole;
	state = std::mbstate_t{};
	const char *unread = out;
	size_t characters = std::mbsrtowcs(read_back, &unread, max_whole_line, &state);
	if (characters != length || unread != nullptr ||
	    std::wmemcmp(read_back, text, length) != 0)
		return not_whole;
	return bytes;
}

} // namespace

size_t encode_for_locale(const wchar_t *text, size_t length, char *out, size_t capacity)
{
	if (copy_if_ascii(text, length, out))
		return length;
	size_t bytes = encode_whole_line(text, length, out, capacity);
	if (bytes != not_whole)
		return bytes;
	return encode_each_character(text, length, out, capacity);
}
