// SPDX-FileCopyrightText: 2026 The Zavotrin developers
// SPDX-License-Identifier: MIT

// A platform of our own making for tests: the same names as a real platform
// layer, serving devices that a test sets up and noting every call made to it.
#ifndef ZAVOTRIN_FAKE_PLATFORM_H
#define ZAVOTRIN_FAKE_PLATFORM_H

#include "platform.h"

struct fake_device {
	const WCHAR *name;   // a name of MAXPNAMELEN characters fills the field unterminated
	bool query_fails;    // the query then fails and leaves the record untouched
};

// Forgets devices, failures and noted calls.
void fake_reset(void);
void fake_set_devices(const fake_device *inputs, UINT input_count, const fake_device *outputs,
		      UINT output_count);
void fake_fail_module_handle(bool fail);
void fake_fail_framework_init(bool fail);
bool fake_framework_init_fails(void);

// Linux builds only (Windows has its own console): when on, standard output is a
// console that takes wide text, and fake_console_text() is what it was given.
void fake_use_console(bool on);
const WCHAR *fake_console_text(void);

// The calls made since the last reset, one line each ("midiInGetDevCapsW 0 76").
const char *fake_calls(void);
void fake_note_call(const char *call);

#endif
