// SPDX-FileCopyrightText: 2026 The Zavotrin developers
// SPDX-License-Identifier: MIT

#include "format_line.h"

#include <cwchar>

namespace {

// Far longer than any format the program uses.
const size_t max_format = 256;

/*
 * Wide formatted output reads %s as a narrow string on some C libraries and as a
 * wide one on others; %ls means a wide string on all of them. Copies format to out
 * with every %s conversion spelt %ls. Returns false if out is too small.
 */
bool spell_wide_strings(const wchar_t *format, wchar_t *out, size_t capacity)
{
	size_t written = 0;
	bool in_conversion = false;

	for (const wchar_t *p = format; *p != L'\0'; p++) {
		if (written + 2 >= capacity)
			return false;
		if (!in_conversion) {
			in_conversion = *p == L'%';
		} else if (*p == L's') {
			if (out[written - 1] != L'l')
				out[written++] = L'l';
			in_conversion = false;
		} else if (std::wcschr(L"-+ #0123456789.*hlLqjzt", *p) == nullptr) {
			in_conversion = false;
		}
		out[written++] = *p;
	}
	out[written] = L'\0';
	return true;
}

// value in decimal, right-aligned in a field of width characters, at *next and
// no further than end; false when it does not fit.
bool append_number(wchar_t **next, const wchar_t *end, int value, size_t width)
{
	unsigned magnitude = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
	wchar_t digits[16];
	size_t count = 0;

	do {
		digits[count++] = static_cast<wchar_t>(L'0' + magnitude % 10);
		magnitude /= 10;
	} while (magnitude != 0);
	if (value < 0)
		digits[count++] = L'-';
	size_t pad = width > count ? width - count : 0;
	if (static_cast<size_t>(end - *next) < pad + count)
		return false;
	for (; pad > 0; pad--)
		*(*next)++ = L' ';
	while (count > 0)
		*(*next)++ = digits[--count];
	return true;
}

} // namespace

/*
 * The program's own lines use only %d, %d with a one-digit width, %s (or %ls)
 * and %%, which vswprintf takes several times longer to format than everything
 * else a line costs; those are formatted here, the same as vswprintf does.
 */
int format_line(wchar_t *out, size_t capacity, const wchar_t *format, va_list args)
{
	if (capacity == 0)
		return -1;
	wchar_t *next = out;
	// The terminator's place: characters go before it.
	const wchar_t *const end = out + capacity - 1;

	for (const wchar_t *p = format; *p != L'\0'; p++) {
		if (*p != L'%') {
			if (next == end)
				return -1;
			*next++ = *p;
			continue;
		}
		p++;
		size_t width = 0;
		if (*p >= L'1' && *p <= L'9')
			width = static_cast<size_t>(*p++ - L'0');
		if (*p == L'l' && p[1] == L's')
			p++;
		if (*p == L'%' && width == 0) {
			if (next == end)
				return -1;
			*next++ = L'%';
		} else if (*p == L's' && width == 0) {
			const wchar_t *text = va_arg(args, const wchar_t *);
			if (text == nullptr)
				return -1;
			for (; *text != L'\0'; text++) {
				if (next == end)
					return -1;
				*next++ = *text;
			}
		} else if (*p == L'd') {
			if (!append_number(&next, end, va_arg(args, int), width))
				return -1;
		} else {
			return -1;
		}
	}
	*next = L'\0';
	return static_cast<int>(next - out);
}

int format_line_by_c_library(wchar_t *out, size_t capacity, const wchar_t *format, va_list args)
{
	wchar_t wide_format[max_format];

	if (!spell_wide_strings(format, wide_format, max_format))
		return -1;
	int length = std::vswprintf(out, capacity, wide_format, args);
	// A line that does not fit is an error to C, but MinGW's vswprintf cuts it and
	// returns the length it would have had.
	if (length < 0 || static_cast<size_t>(length) >= capacity)
		return -1;
	return length;
}
