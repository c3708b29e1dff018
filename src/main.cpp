// SPDX-FileCopyrightText: 2026 The Zavotrin developers
// SPDX-License-Identifier: MIT

// Zavotrin: lists the MIDI input and output devices of this computer.

#include "console.h"
#include "framework.h"
#include "listing.h"
#include "output_locale.h"
#include "platform.h"

// The one application object, built before main runs.
CWinApp zavotrin_app(nullptr);

namespace {

int fail(const wchar_t *message)
{
	console_print(message);
	flush_output();
	return 1;
}

} // namespace

int main()
{
	ignore_output_failures();
	HMODULE module = GetModuleHandleW(nullptr);
	if (module == nullptr)
		return fail(L"Fatal Error: GetModuleHandle failed\n");
	if (!AfxWinInit(module, nullptr, GetCommandLineW(), 0))
		return fail(L"Fatal Error: MFC initialization failed\n");
	// Only now: the fatal messages above stay in the run time's initial locale.
	select_output_locale();
	list_midi_devices();
	// Before the run time's and the system's exit path, where a driver may crash.
	flush_output();
	return 0;
}
