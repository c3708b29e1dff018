// SPDX-FileCopyrightText: 2026 The Zavotrin developers
// SPDX-License-Identifier: MIT

// The framework's initialization for the fake executable, so that a test can
// make it fail and see when and how it was called. The application object is
// the real one.
#include "fake_platform.h"
#include "framework.h"

#include <cstdio>

BOOL AfxWinInit(HINSTANCE instance, HINSTANCE previous_instance, LPWSTR command_line, int show)
{
	char call[80];

	std::snprintf(call, sizeof call, "AfxWinInit %s %s %s %d",
		      instance != nullptr ? "module" : "null",
		      previous_instance != nullptr ? "previous" : "null",
		      command_line != nullptr ? "command-line" : "null", show);
	fake_note_call(call);
	return fake_framework_init_fails() || AfxGetApp() == nullptr ? 0 : 1;
}
