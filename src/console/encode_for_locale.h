// SPDX-FileCopyrightText: 2026 The Zavotrin developers
// SPDX-License-Identifier: MIT

// Encoding a line of wide text for the current locale: a pure step between
// formatting a line and writing it, with no output of its own.
#ifndef ZAVOTRIN_ENCODE_FOR_LOCALE_H
#define ZAVOTRIN_ENCODE_FOR_LOCALE_H

#include <climits>
#include <cstddef>

// The bytes encode_for_locale may need for a line of length characters.
constexpr size_t encoded_capacity(size_t length)
{
	return (length + 1) * MB_LEN_MAX;
}

/*
 * Encodes the line text, length wide characters other than L'\0' and then a
 * terminator, in the current locale's multibyte encoding (its LC_CTYPE, the only
 * thing read besides the text; what is learnt of a locale is remembered). A
 * character the encoding cannot represent comes out as one '?', and the rest of
 * the line as usual. out holds capacity bytes, at least encoded_capacity(length).
 * Returns the number of bytes stored, without a terminator.
 */
size_t encode_for_locale(const wchar_t *text, size_t length, char *out, size_t capacity);

#endif
