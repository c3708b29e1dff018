// SPDX-FileCopyrightText: 2026 The Zavotrin developers
// SPDX-License-Identifier: MIT

/*
 * A stand-in for winmm.dll: the four MIDI functions Zavotrin calls, serving a
 * device set chosen by the environment variable ZAVOTRIN_TEST_MIDI. Loaded from
 * the Wine prefix's system folder with the override winmm=n. One set also
 * ends the process abruptly while the library unloads, as a crashing driver
 * thread does on the way out. Another reports whether the MIDI drivers a test
 * plants, one beside the executable and one in the current folder, would be
 * found. Built with PLANTED, it is a winmm.dll left where it does not belong,
 * and says on stdout that it has been loaded.
 */
#include <windows.h>

#include <mmsystem.h>
#include <stdio.h>
#include <string.h>
#include <wchar.h>

/* How a device answers its capability query. */
enum answer {
	NAME,                /* its name */
	FAIL,                /* failure, the record untouched */
	RECORD_SIZE,         /* "size N", N the record size it was given */
	FILL_FIELD,          /* 32 characters and no terminator, non-zero fields after it */
	FIND_DRIVER_BESIDE,  /* whether the driver beside the executable loads by name, by path */
	FIND_DRIVER_HERE,    /* the same for the driver in the current folder */
};

struct device {
	enum answer answer;
	const wchar_t *name;
};

struct scenario {
	const char *name;
	const struct device *inputs;
	UINT input_count;
	const struct device *outputs;
	UINT output_count;
};

static const struct device ports[] = {
	{NAME, L"Port"}, {NAME, L"Port"}, {NAME, L"Port"}, {NAME, L"Port"},
	{NAME, L"Port"}, {NAME, L"Port"}, {NAME, L"Port"}, {NAME, L"Port"},
	{NAME, L"Port"}, {NAME, L"Port"}, {NAME, L"Port"}, {NAME, L"Port"},
};
static const struct device long_then_failing[] = {
	{NAME, L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcde"},
	{FAIL, NULL},
	{NAME, L"Short"},
};
static const struct device directives[] = {{NAME, L"%s%n%d %ls %%"}};
static const struct device record_size[] = {{RECORD_SIZE, NULL}};
static const struct device filled[] = {{FILL_FIELD, NULL}};
static const struct device driver_beside[] = {{FIND_DRIVER_BESIDE, NULL}};
static const struct device driver_here[] = {{FIND_DRIVER_HERE, NULL}};
static const struct device accented[] = {
	{NAME, L"Caf\x00e9 \x03a9 \xd834\xdd1e \x041f\x0440\x0438\x0432\x0435\x0442"},
};
/*
 * Escape sequences (one that colours, one that sets a terminal's title), line
 * breaks, DEL, C1 controls (CSI, NEL), what Wine's MIDI driver has been seen to
 * hand over in some locales, and the line and paragraph separators and
 * direction controls, each beside a neighbour that stays.
 */
static const struct device control_characters[] = {
	{NAME, L"Red\x001b[31m\x001b]0;title\x0007"},
	{NAME, L"Two\nlines\rback\ttab"},
	{NAME, L"Del\x007f" L"C1\x009b" L"2J\x0085" L"end"},
	{NAME, L"Wine\x001c\x001f\x000e" L"ok"},
	{NAME, L"Bidi\x202a\x202e" L"x\x2066\x2069" L"y\x2028\x2029" L"z\x2027"},
};

#define COUNT(a) (UINT)(sizeof(a) / sizeof((a)[0]))

static const struct scenario scenarios[] = {
	{"many", ports, COUNT(ports), ports, 1},
	{"long-then-failing", long_then_failing, COUNT(long_then_failing), long_then_failing,
	 COUNT(long_then_failing)},
	{"directives", directives, 1, directives, 1},
	{"record-size", record_size, 1, record_size, 1},
	{"filled", filled, 1, filled, 1},
	{"accented", accented, 1, accented, 1},
	{"control-characters", control_characters, COUNT(control_characters), control_characters,
	 1},
	{"terminate-at-unload", ports, 3, ports, 2},
	{"find-driver", driver_beside, 1, driver_here, 1},
};

/* The exit status of a process this library ends as it unloads. */
#define TERMINATED_AT_UNLOAD 3

static const struct scenario *current_scenario(void)
{
	char name[64];
	DWORD length = GetEnvironmentVariableA("ZAVOTRIN_TEST_MIDI", name, sizeof name);
	UINT i;

	if (length == 0 || length >= sizeof name)
		return NULL;
	for (i = 0; i < COUNT(scenarios); i++) {
		if (strcmp(scenarios[i].name, name) == 0)
			return &scenarios[i];
	}
	return NULL;
}

/* The file names of the drivers a test plants beside the executable and in the current folder. */
#define DRIVER_BESIDE L"zavotrin_test_driver.dll"
#define DRIVER_HERE L"zavotrin_current_driver.dll"

/*
 * Writes into name whether the planted driver file loads by its name alone, as
 * winmm loads its MIDI drivers (the process's search then decides), and by its
 * full path in its folder (the executable's, or the current one), which shows
 * that it is there and loads at all.
 */
static void find_planted_driver(WCHAR *name, const WCHAR *file, BOOL in_current_folder)
{
	WCHAR path[MAX_PATH];
	size_t folder_length = 0;
	HMODULE by_name = LoadLibraryW(file);
	HMODULE by_path = NULL;

	if (in_current_folder) {
		DWORD length = GetCurrentDirectoryW(MAX_PATH, path);
		if (length > 0 && length < MAX_PATH - 1) {
			folder_length = length;
			if (path[length - 1] != L'\\')
				path[folder_length++] = L'\\';
		}
	} else {
		DWORD length = GetModuleFileNameW(NULL, path, MAX_PATH);
		WCHAR *folder_end = length > 0 && length < MAX_PATH ? wcsrchr(path, L'\\') : NULL;
		if (folder_end != NULL)
			folder_length = (size_t)(folder_end + 1 - path);
	}
	if (folder_length > 0 && folder_length + wcslen(file) < MAX_PATH) {
		wcscpy(path + folder_length, file);
		by_path = LoadLibraryW(path);
	}
	swprintf(name, MAXPNAMELEN, L"by name %ls, by path %ls", by_name != NULL ? L"yes" : L"no",
		 by_path != NULL ? L"yes" : L"no");
	if (by_name != NULL)
		FreeLibrary(by_name);
	if (by_path != NULL)
		FreeLibrary(by_path);
}

/* Fills the name, and for FILL_FIELD the bytes after it, of a record of size bytes. */
static MMRESULT answer_query(const struct device *devices, UINT count, UINT_PTR id, void *record,
			     WCHAR *name, UINT size)
{
	const struct device *device;
	unsigned char *bytes = record;
	size_t name_end = (size_t)((unsigned char *)(name + MAXPNAMELEN) - bytes);
	size_t i;

	if (id >= count)
		return MMSYSERR_BADDEVICEID;
	device = &devices[id];
	switch (device->answer) {
	case FAIL:
		return MMSYSERR_NODRIVER;
	case RECORD_SIZE:
		swprintf(name, MAXPNAMELEN, L"size %u", size);
		break;
	case FILL_FIELD:
		for (i = 0; i < MAXPNAMELEN; i++)
			name[i] = L'Z';
		/* 'B' characters, should anyone read past the field: written through
		   the record, whose size the caller gave, since GCC takes a pointer
		   made from the name field to reach no further than that field. */
		for (i = name_end; i < size; i++)
			bytes[i] = (i - name_end) % 2 == 0 ? 'B' : 0;
		break;
	case FIND_DRIVER_BESIDE:
		find_planted_driver(name, DRIVER_BESIDE, FALSE);
		break;
	case FIND_DRIVER_HERE:
		find_planted_driver(name, DRIVER_HERE, TRUE);
		break;
	case NAME:
		wcsncpy(name, device->name, MAXPNAMELEN - 1);
		name[MAXPNAMELEN - 1] = L'\0';
		break;
	}
	return MMSYSERR_NOERROR;
}

UINT WINAPI midiInGetNumDevs(void)
{
	const struct scenario *s = current_scenario();
	return s != NULL ? s->input_count : 0;
}

MMRESULT WINAPI midiInGetDevCapsW(UINT_PTR id, LPMIDIINCAPSW caps, UINT size)
{
	const struct scenario *s = current_scenario();
	if (s == NULL)
		return MMSYSERR_BADDEVICEID;
	return answer_query(s->inputs, s->input_count, id, caps, caps->szPname, size);
}

UINT WINAPI midiOutGetNumDevs(void)
{
	const struct scenario *s = current_scenario();
	return s != NULL ? s->output_count : 0;
}

MMRESULT WINAPI midiOutGetDevCapsW(UINT_PTR id, LPMIDIOUTCAPSW caps, UINT size)
{
	const struct scenario *s = current_scenario();
	if (s == NULL)
		return MMSYSERR_BADDEVICEID;
	return answer_query(s->outputs, s->output_count, id, caps, caps->szPname, size);
}

/*
 * Unloading comes after main has returned, as the process exits: whatever the
 * C run time still holds in its buffers is lost when the process ends here.
 */
BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved)
{
	const struct scenario *s;

	(void)instance;
	(void)reserved;
#ifdef PLANTED
	if (reason == DLL_PROCESS_ATTACH) {
		static const char announcement[] = "planted winmm.dll loaded\r\n";
		DWORD written;
		WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), announcement, sizeof announcement - 1,
			  &written, NULL);
	}
#endif
	if (reason != DLL_PROCESS_DETACH)
		return TRUE;
	s = current_scenario();
	if (s != NULL && strcmp(s->name, "terminate-at-unload") == 0)
		TerminateProcess(GetCurrentProcess(), TERMINATED_AT_UNLOAD);
	return TRUE;
}
