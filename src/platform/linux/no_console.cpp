// SPDX-FileCopyrightText: 2026 The Zavotrin developers
// SPDX-License-Identifier: MIT

#include "platform.h"

#include <unistd.h>

HANDLE GetStdHandle(DWORD std_handle)
{
	// Static, because the handle given out is this variable's address and must outlive the call.
	static int output = STDOUT_FILENO;

	return std_handle == STD_OUTPUT_HANDLE ? &output : nullptr;
}

BOOL GetConsoleMode(HANDLE, LPDWORD)
{
	return 0;
}

BOOL WriteConsoleW(HANDLE, const void *, DWORD, LPDWORD written, void *)
{
	// The count is optional; null skips it.
	if (written != nullptr)
		*written = 0;
	return 0;
}
