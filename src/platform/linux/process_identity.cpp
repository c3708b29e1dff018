// SPDX-FileCopyrightText: 2026 The Zavotrin developers
// SPDX-License-Identifier: MIT

// The process's identity under its Windows names: a handle of the running
// executable and the command line that started it.
#include "platform.h"
#include "utf8_names.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Windows allows a command line of 32767 characters; so do we.
const size_t max_command_line = 32767;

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
	decode_utf8(raw, length, command_line, max_command_line);
	return command_line;
}
