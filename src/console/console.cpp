// SPDX-FileCopyrightText: 2026 The Zavotrin developers
// SPDX-License-Identifier: MIT

#include "console.h"

#include "encode_for_locale.h"
#include "format_line.h"
#include "platform.h"

#include <csignal>
#include <cstdarg>
#include <cstdio>

namespace {

// Far longer than any line the program prints (at most 50 characters or so).
const size_t max_line = 256;

bool is_console(HANDLE output)
{
	DWORD mode;

	return GetConsoleMode(output, &mode) != 0;
}

// The console shows the characters themselves, whatever its code page.
int write_to_console(HANDLE console, const wchar_t *text, size_t length)
{
	WCHAR lines[2 * max_line];
	DWORD units = 0;
	DWORD written;

	for (size_t i = 0; i < length; i++) {
		if (text[i] == L'\n')
			lines[units++] = L'\r';
		lines[units++] = static_cast<WCHAR>(text[i]);
	}
	// Whatever went through the C library's buffer comes first.
	std::fflush(stdout);
	if (!WriteConsoleW(console, lines, units, &written, nullptr) || written != units)
		return -1;
	return static_cast<int>(length);
}

int write_encoded(const wchar_t *text, size_t length)
{
	char encoded[encoded_capacity(max_line)];

	size_t bytes = encode_for_locale(text, length, encoded, sizeof encoded);
	if (std::fwrite(encoded, 1, bytes, stdout) != bytes)
		return -1;
	return static_cast<int>(length);
}

} // namespace

void ignore_output_failures(void)
{
	// Without this, writing to a pipe whose reader is gone kills the process.
#ifdef SIGPIPE
	std::signal(SIGPIPE, SIG_IGN);
#endif
}

void flush_output(void)
{
	std::fflush(stdout);
}

int console_print(const wchar_t *format, ...)
{
	wchar_t line[max_line];
	va_list args;

	va_start(args, format);
	int length = format_line(line, max_line, format, args);
	va_end(args);
	if (length < 0) {
		va_start(args, format);
		length = format_line_by_c_library(line, max_line, format, args);
		va_end(args);
		if (length < 0)
			return -1;
	}

	HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
	if (is_console(output))
		return write_to_console(output, line, static_cast<size_t>(length));
	return write_encoded(line, static_cast<size_t>(length));
}
