// SPDX-FileCopyrightText: 2026 The Zavotrin developers
// SPDX-License-Identifier: MIT

// The Windows services the lister calls, provided on Linux under their Windows names:
// the module handle and command line from the process itself (process_identity.cpp),
// the MIDI device functions over the ALSA sequencer (sequencer_snapshot.cpp), and
// the console functions, which find no console (no_console.cpp). Types and record
// layouts follow the Windows ones, except that WCHAR is the C library's wchar_t
// (UTF-32 here), so a product name holds up to 31 whole characters.
#ifndef ZAVOTRIN_PLATFORM_H
#define ZAVOTRIN_PLATFORM_H

#include <cstdint>

typedef int BOOL;
typedef unsigned int UINT;
typedef std::uintptr_t UINT_PTR;
typedef std::uint16_t WORD;
typedef std::uint32_t DWORD;
typedef UINT MMRESULT;
typedef UINT MMVERSION;
typedef wchar_t WCHAR;
typedef WCHAR *LPWSTR;
typedef const WCHAR *LPCWSTR;
typedef void *HANDLE;
typedef DWORD *LPDWORD;

// Opaque, as on Windows: only ever compared with null and passed along.
typedef struct module_image *HMODULE;
typedef HMODULE HINSTANCE;

constexpr int MAXPNAMELEN = 32;

enum : MMRESULT {
	MMSYSERR_NOERROR = 0,
	MMSYSERR_BADDEVICEID = 2,
	MMSYSERR_NODRIVER = 6,
	MMSYSERR_INVALPARAM = 11,
};

struct MIDIINCAPSW {
	WORD wMid;
	WORD wPid;
	MMVERSION vDriverVersion;
	WCHAR szPname[MAXPNAMELEN];
	DWORD dwSupport;
};
typedef MIDIINCAPSW *LPMIDIINCAPSW;

struct MIDIOUTCAPSW {
	WORD wMid;
	WORD wPid;
	MMVERSION vDriverVersion;
	WCHAR szPname[MAXPNAMELEN];
	WORD wTechnology;
	WORD wVoices;
	WORD wNotes;
	WORD wChannelMask;
	DWORD dwSupport;
};
typedef MIDIOUTCAPSW *LPMIDIOUTCAPSW;

// With a null name: a handle of the running executable, or null if the dynamic
// loader cannot give one. Other modules are not looked up (always null).
HMODULE GetModuleHandleW(LPCWSTR module_name);

// The whole command line, program name first, arguments joined by single spaces;
// decoded from UTF-8 and held in static storage. Never null.
LPWSTR GetCommandLineW(void);

// The process's first MIDI call walks the sequencer once; the counts and queries
// all answer from what that walk saw. A device number past the count gives
// MMSYSERR_BADDEVICEID and leaves the record untouched.
UINT midiInGetNumDevs(void);
MMRESULT midiInGetDevCapsW(UINT_PTR device_id, LPMIDIINCAPSW caps, UINT caps_size);
UINT midiOutGetNumDevs(void);
MMRESULT midiOutGetDevCapsW(UINT_PTR device_id, LPMIDIOUTCAPSW caps, UINT caps_size);

constexpr DWORD STD_OUTPUT_HANDLE = static_cast<DWORD>(-11);

// A terminal here takes bytes in the locale's encoding, not wide text: there is
// never a console of the Windows kind, so GetConsoleMode always fails (0) and
// WriteConsoleW writes nothing and fails.
HANDLE GetStdHandle(DWORD std_handle);
BOOL GetConsoleMode(HANDLE console, LPDWORD mode);
BOOL WriteConsoleW(HANDLE console, const void *buffer, DWORD length, LPDWORD written,
		   void *reserved);

#endif
