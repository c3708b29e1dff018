// SPDX-FileCopyrightText: 2026 The Zavotrin developers
// SPDX-License-Identifier: MIT

// libFuzzer target for the places where outside text meets our code; the first
// byte chooses, the rest is the text:
//  - 0: a port name's bytes in ALSA's field, decoded and cut by the Linux
//    layer's UTF-8 decoding, then printed by the console print routine;
//  - 1: wide text of any values, printed as a name;
//  - 2: wide text of any values, handed to the locale encoder alone, in turn in
//    UTF-8 and in the C locale.
// Names must come out as at most 31 whole characters, and the printed or encoded
// line as well-formed UTF-8 with one character (or '?') per character given, or
// in the C locale as one byte per character.
#include "console.h"
#include "encode_for_locale.h"
#include "platform.h"
#include "utf8_names.h"

#include <algorithm>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <unistd.h>
#include <string>
#include <vector>

namespace {

bool is_scalar_value(wchar_t ch)
{
	return ch >= 0 && ch <= 0x10FFFF && !(ch >= 0xD800 && ch <= 0xDFFF);
}

// Decodes well-formed UTF-8 by the book; returns the number of characters, or -1.
long count_utf8_characters(const std::string &text)
{
	long count = 0;
	std::mbstate_t state{};
	const char *p = text.data();
	size_t left = text.size();
	while (left > 0) {
		wchar_t ch;
		size_t used = std::mbrtowc(&ch, p, left, &state);
		if (used == static_cast<size_t>(-1) || used == static_cast<size_t>(-2) || used == 0)
			return -1;
		p += used;
		left -= used;
		count++;
	}
	return count;
}

// stdout is a temporary file here: print, then read back what was written.
std::string print_name(const wchar_t *name)
{
	if (ftruncate(STDOUT_FILENO, 0) != 0 || lseek(STDOUT_FILENO, 0, SEEK_SET) != 0)
		std::abort();
	console_print(L"[%s]", name);
	std::fflush(stdout);
	off_t length = lseek(STDOUT_FILENO, 0, SEEK_CUR);
	std::string bytes(static_cast<size_t>(length), '\0');
	if (pread(STDOUT_FILENO, &bytes[0], bytes.size(), 0) != length)
		std::abort();
	return bytes;
}

void check_printed(const wchar_t *name, size_t characters)
{
	std::string bytes = print_name(name);
	if (count_utf8_characters(bytes) != static_cast<long>(characters + 2))
		std::abort();
}

void fuzz_port_name(const uint8_t *data, size_t size)
{
	WCHAR name[MAXPNAMELEN + 1];

	// One more than a name holds, filled with a marker: the terminator must land
	// within the name, and nothing past it may be touched.
	std::wmemset(name, L'\xA5', MAXPNAMELEN + 1);
	// ALSA's field, exactly: the decoder must read nothing past it, terminated or not.
	std::vector<char> field(port_name_bytes, '\0');
	std::memcpy(field.data(), data, std::min(size, port_name_bytes));
	size = strnlen(field.data(), port_name_bytes);
	size_t stored = decode_port_name(field.data(), name, MAXPNAMELEN - 1);
	if (stored > MAXPNAMELEN - 1 || name[stored] != L'\0' || name[MAXPNAMELEN] != L'\xA5')
		std::abort();
	if (size > 0 && stored == 0)
		std::abort();
	for (size_t i = 0; i < stored; i++) {
		if (!is_scalar_value(name[i]) || name[i] == L'\0')
			std::abort();
	}
	check_printed(name, stored);
}

// The input as terminated wide text, up to its first L'\0'.
std::vector<wchar_t> wide_text(const uint8_t *data, size_t size)
{
	std::vector<wchar_t> text(size / sizeof(wchar_t) + 1, L'\0');
	std::memcpy(text.data(), data, size / sizeof(wchar_t) * sizeof(wchar_t));
	text.resize(std::wcslen(text.data()) + 1);
	return text;
}

void fuzz_wide_text(const uint8_t *data, size_t size)
{
	std::vector<wchar_t> text = wide_text(data, size);
	size_t length = text.size() - 1;
	if (length > 100) // longer than any name; the routine's buffer is bounded
		return;
	check_printed(text.data(), length);
}

/*
 * Any length: the encoder has no buffer of its own for the line. Exactly the
 * bytes it may use are allocated, so that AddressSanitizer sees a byte too many.
 */
void fuzz_encoder(const uint8_t *data, size_t size)
{
	std::vector<wchar_t> text = wide_text(data, size);
	size_t length = text.size() - 1;
	std::vector<char> out(encoded_capacity(length));

	size_t bytes = encode_for_locale(text.data(), length, out.data(), out.size());
	if (count_utf8_characters(std::string(out.data(), bytes)) != static_cast<long>(length))
		std::abort();
	std::setlocale(LC_ALL, "C");
	bytes = encode_for_locale(text.data(), length, out.data(), out.size());
	std::setlocale(LC_ALL, "C.UTF-8");
	if (bytes != length)
		std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
	std::setlocale(LC_ALL, "C.UTF-8");
	// The print routine writes to stdout; keep what it writes to look at.
	FILE *printed = std::tmpfile();
	if (printed == nullptr || dup2(fileno(printed), STDOUT_FILENO) < 0)
		std::abort();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size == 0)
		return 0;
	if (data[0] % 3 == 0)
		fuzz_port_name(data + 1, size - 1);
	else if (data[0] % 3 == 1)
		fuzz_wide_text(data + 1, size - 1);
	else
		fuzz_encoder(data + 1, size - 1);
	return 0;
}
