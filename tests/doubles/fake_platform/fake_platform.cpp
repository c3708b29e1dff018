// SPDX-FileCopyrightText: 2026 The Zavotrin developers
// SPDX-License-Identifier: MIT

#include "fake_platform.h"

#include <cstdio>
#include <cstring>
#include <cwchar>

namespace {

// Stands in for the MIDI device queries and, outside Windows, for the module, command line and
// console functions, answering from tables and switches that a test sets. The module, command line
// and MIDI calls each append a line to one shared log, so a test can check their order and
// arguments as well as their results; the console functions leave no line but gather what is
// written in a text of their own. All of this lasts as long as the process, so fake_reset has to
// run between tests that must not see each other's state.
const UINT max_fake_devices = 200;

fake_device fake_inputs[max_fake_devices];
fake_device fake_outputs[max_fake_devices];
UINT fake_input_count;
UINT fake_output_count;
bool module_handle_fails;
bool framework_init_fails;
bool console_in_use;
WCHAR console_text[4096];
char calls[65536];

MMRESULT fill_name(const fake_device *devices, UINT count, UINT_PTR device_id, WCHAR *name)
{
	// The id is unsigned, so -1 cast to UINT_PTR is refused here too, as is any id when the list
	// is empty.
	if (device_id >= count)
		return MMSYSERR_BADDEVICEID;
	const fake_device &device = devices[device_id];
	// Such a device is still included in the device count, so a caller meets a listed id whose
	// query fails.
	if (device.query_fails)
		return MMSYSERR_NODRIVER;
	size_t length = std::wcslen(device.name);
	// Counted in characters, then turned into bytes. A name of 5 characters copies 6 with its
	// terminator; one of 32 (MAXPNAMELEN) or more fills all 32 places and leaves no terminator, so
	// the reader must stop at the field's end by itself.
	std::memcpy(name, device.name, (length < MAXPNAMELEN ? length + 1 : MAXPNAMELEN) * sizeof *name);
	return MMSYSERR_NOERROR;
}

void note_caps_query(const char *function, UINT_PTR device_id, UINT caps_size)
{
	char call[80];
	// Gives lines such as "midiInGetDevCapsW 0 76", so the size the caller passed can be checked
	// too.
	std::snprintf(call, sizeof call, "%s %u %u", function, static_cast<unsigned>(device_id),
		      caps_size);
	fake_note_call(call);
}

} // namespace

void fake_reset(void)
{
	// The old entries stay in the arrays but are out of reach, as lookups stop at the count.
	fake_input_count = 0;
	fake_output_count = 0;
	module_handle_fails = false;
	framework_init_fails = false;
	console_in_use = false;
	console_text[0] = L'\0';
	calls[0] = '\0';
}

void fake_set_devices(const fake_device *inputs, UINT input_count, const fake_device *outputs,
		      UINT output_count)
{
	fake_input_count = input_count < max_fake_devices ? input_count : max_fake_devices;
	fake_output_count = output_count < max_fake_devices ? output_count : max_fake_devices;
	for (UINT i = 0; i < fake_input_count; i++)
		fake_inputs[i] = inputs[i];
	for (UINT i = 0; i < fake_output_count; i++)
		fake_outputs[i] = outputs[i];
}

void fake_fail_module_handle(bool fail)
{
	module_handle_fails = fail;
}

void fake_fail_framework_init(bool fail)
{
	framework_init_fails = fail;
}

bool fake_framework_init_fails(void)
{
	return framework_init_fails;
}

const char *fake_calls(void)
{
	return calls;
}

void fake_note_call(const char *call)
{
	size_t used = std::strlen(calls);
	// Once the log is full, further text is cut off and the log stays terminated.
	std::snprintf(calls + used, sizeof calls - used, "%s\n", call);
}

// On Windows the kernel's own functions stay: only the fake executable, built
// for Linux, needs these two.
#ifndef _WIN32
HMODULE GetModuleHandleW(LPCWSTR module_name)
{
	// Noted before the outcome is decided, so a call made to fail is in the log as well.
	fake_note_call(module_name == nullptr ? "GetModuleHandleW null" : "GetModuleHandleW named");
	if (module_handle_fails || module_name != nullptr)
		return nullptr;
	static char module_image; // stands for the executable's load address
	return reinterpret_cast<HMODULE>(&module_image);
}

LPWSTR GetCommandLineW(void)
{
	fake_note_call("GetCommandLineW");
	static WCHAR command_line[] = L"zavotrin.exe";
	return command_line;
}

void fake_use_console(bool on)
{
	console_in_use = on;
}

const WCHAR *fake_console_text(void)
{
	return console_text;
}

HANDLE GetStdHandle(DWORD std_handle)
{
	// Only its address matters: it is a handle that is not null and stays the same, which
	// GetConsoleMode compares against.
	static int output;
	return std_handle == STD_OUTPUT_HANDLE ? &output : nullptr;
}

BOOL GetConsoleMode(HANDLE console, LPDWORD mode)
{
	if (!console_in_use || console != GetStdHandle(STD_OUTPUT_HANDLE))
		return 0;
	*mode = 0;
	return 1;
}

BOOL WriteConsoleW(HANDLE, const void *buffer, DWORD length, LPDWORD written, void *)
{
	size_t used = std::wcslen(console_text);
	// Keeps one place for the terminator: an empty console takes 4095 characters at once but
	// refuses 4096. A refused write stores nothing, not even a part.
	if (!console_in_use || used + length >= sizeof console_text / sizeof console_text[0])
		return 0;
	std::wmemcpy(console_text + used, static_cast<const WCHAR *>(buffer), length);
	console_text[used + length] = L'\0';
	*written = length;
	return 1;
}
#endif

UINT midiInGetNumDevs(void)
{
	fake_note_call("midiInGetNumDevs");
	return fake_input_count;
}

MMRESULT midiInGetDevCapsW(UINT_PTR device_id, LPMIDIINCAPSW caps, UINT caps_size)
{
	note_caps_query("midiInGetDevCapsW", device_id, caps_size);
	return fill_name(fake_inputs, fake_input_count, device_id, caps->szPname);
}

UINT midiOutGetNumDevs(void)
{
	fake_note_call("midiOutGetNumDevs");
	return fake_output_count;
}

MMRESULT midiOutGetDevCapsW(UINT_PTR device_id, LPMIDIOUTCAPSW caps, UINT caps_size)
{
	note_caps_query("midiOutGetDevCapsW", device_id, caps_size);
	return fill_name(fake_outputs, fake_output_count, device_id, caps->szPname);
}

#ifdef _WIN32
// Code built against the real winmm calls through its import pointers, which
// the import library would provide; here they point at the fake. Their symbols
// are spelt out: 32-bit Windows decorates a stdcall function's name with a
// leading underscore and the bytes of its arguments.
#ifdef __i386__
#define IMPORT_POINTER(name, argument_bytes) __asm__("__imp__" #name "@" #argument_bytes)
#else
#define IMPORT_POINTER(name, argument_bytes) __asm__("__imp_" #name)
#endif
UINT(WINAPI *imp_midiInGetNumDevs)(void) IMPORT_POINTER(midiInGetNumDevs, 0) = midiInGetNumDevs;
// The 12 is three arguments of 4 bytes each on 32-bit Windows, which makes the symbol
// __imp__midiInGetDevCapsW@12; elsewhere the number is dropped and it is __imp_midiInGetDevCapsW.
MMRESULT(WINAPI *imp_midiInGetDevCapsW)(UINT_PTR, LPMIDIINCAPSW, UINT)
	IMPORT_POINTER(midiInGetDevCapsW, 12) = midiInGetDevCapsW;
UINT(WINAPI *imp_midiOutGetNumDevs)(void) IMPORT_POINTER(midiOutGetNumDevs, 0) = midiOutGetNumDevs;
MMRESULT(WINAPI *imp_midiOutGetDevCapsW)(UINT_PTR, LPMIDIOUTCAPSW, UINT)
	IMPORT_POINTER(midiOutGetDevCapsW, 12) = midiOutGetDevCapsW;
#endif
