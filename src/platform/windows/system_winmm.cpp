// SPDX-FileCopyrightText: 2026 The Zavotrin developers
// SPDX-License-Identifier: MIT

// The MIDI functions, answered by the winmm.dll in the system folder and by no
// other. Imported the usual way, winmm would be looked for beside the executable
// and in the current folder first (it is not one of the DLLs Windows always takes
// from the system folder), so a winmm.dll lying next to Zavotrin.exe in a
// Downloads folder would run inside it. Loading it with LoadLibraryExW and the
// system-folder-only search is the least machinery for that with MinGW-w64: GNU
// ld has no delay-loading of its own, and the flag also keeps winmm's own
// dependencies to the system folder. The DLLs winmm loads later, its MIDI
// drivers, are kept there by the process's default search, set first.
//
// Where that search is missing (Windows 7 without update KB2533623), less is
// pinned: winmm itself, by its full path, and the current folder taken out of
// the search; but winmm's drivers, which it loads by bare name, are still
// looked for in the executable's folder first, which nothing short of that
// search removes. KB2533623 closes the gap.
#include "platform.h"

#include <cstdio>
#include <cstring>
#include <cwchar>

// A test build may stand in a loader of its own for the system's: see
// tests/doubles/windows7_loader. The released executable has none.
#ifdef ZAVOTRIN_TEST_LOADER
#include ZAVOTRIN_TEST_LOADER
#endif

namespace {

// The function called name in module, as a pointer of the type Function; null
// where the module or the function is missing.
template <typename Function>
Function dll_function(HMODULE module, const char *name)
{
	FARPROC address = module != nullptr ? GetProcAddress(module, name) : nullptr;
	// Through the generic function pointer type, which GCC accepts as a cast
	// between function types.
	return reinterpret_cast<Function>(reinterpret_cast<void (*)(void)>(address));
}

/*
 * Every DLL loaded from now on comes from the system folder only, whoever
 * loads it: winmm loads its MIDI drivers by name, and the default search would
 * take a driver's name from the executable's folder first. Looked up rather
 * than imported: Windows 7 without KB2533623 lacks it, and an import would
 * keep the program from starting there at all.
 */
bool search_system_folder_only(void)
{
	const auto set_default_dll_directories = dll_function<decltype(&SetDefaultDllDirectories)>(
		GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories");
	return set_default_dll_directories != nullptr &&
	       set_default_dll_directories(LOAD_LIBRARY_SEARCH_SYSTEM32);
}

/*
 * Where there is no such search (Windows 7 without KB2533623 refuses its flag
 * as well), winmm by its full path in the system folder: never a copy lying
 * elsewhere, and with LOAD_WITH_ALTERED_SEARCH_PATH its own dependencies are
 * looked for in its folder first, not the executable's. The DLL directory set
 * to the system folder takes the current folder out of every later search,
 * the drivers' included (an empty string would not, on Wine); it never takes
 * out the executable's folder, from which a driver named by winmm still
 * loads. Should it fail, winmm is still the system folder's.
 */
HMODULE load_winmm_by_path(void)
{
	const WCHAR name[] = L"\\winmm.dll";
	WCHAR path[MAX_PATH];
	UINT length = GetSystemDirectoryW(path, MAX_PATH);
	if (length == 0)
		return nullptr;
	if (length + std::wcslen(name) >= MAX_PATH) {
		SetLastError(ERROR_FILENAME_EXCED_RANGE);
		return nullptr;
	}
	SetDllDirectoryW(path);
	std::wcscpy(path + length, name);
	return LoadLibraryExW(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

/*
 * The error's number and, where the system has them, its English words, as
 * the Linux build's messages are: a Windows in another language may word it
 * in characters the console's code page cannot show, and the number can be
 * looked up whatever the language.
 */
void describe_error(DWORD error, char *text, DWORD size)
{
	const DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
	const DWORD english = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
	char words[200];
	DWORD length = FormatMessageA(flags, nullptr, error, english, words, sizeof words, nullptr);
	words[length == 0 ? 0 : std::strcspn(words, "\r\n")] = '\0';
	std::snprintf(text, size, words[0] != '\0' ? "error %lu: %s" : "error %lu",
		      static_cast<unsigned long>(error), words);
}

// Without it the lists are empty, as they are without MIDI devices; this says why.
HMODULE load_system_winmm(void)
{
	HMODULE winmm = search_system_folder_only()
				? LoadLibraryExW(L"winmm.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)
				: load_winmm_by_path();
	if (winmm == nullptr) {
		char reason[256];
		describe_error(GetLastError(), reason, sizeof reason);
		std::fprintf(stderr,
			     "zavotrin: cannot load winmm.dll from the Windows system folder: %s\n",
			     reason);
	}
	return winmm;
}

HMODULE system_winmm(void)
{
	// Loaded once, at the first MIDI call, and kept until the process ends.
	static const HMODULE winmm = load_system_winmm();
	return winmm;
}

// winmm's function called name, as a pointer of the same type as ours (the first
// argument, for its type only); null where winmm or the function is missing.
template <typename Function>
Function winmm_function(Function, const char *name)
{
	return dll_function<Function>(system_winmm(), name);
}

}  // namespace

// Without winmm the computer has no MIDI devices to show.

UINT WINAPI midiInGetNumDevs(void)
{
	static const auto call = winmm_function(&midiInGetNumDevs, "midiInGetNumDevs");
	return call != nullptr ? call() : 0;
}

MMRESULT WINAPI midiInGetDevCapsW(UINT_PTR id, LPMIDIINCAPSW caps, UINT size)
{
	static const auto call = winmm_function(&midiInGetDevCapsW, "midiInGetDevCapsW");
	return call != nullptr ? call(id, caps, size) : MMSYSERR_NODRIVER;
}

UINT WINAPI midiOutGetNumDevs(void)
{
	static const auto call = winmm_function(&midiOutGetNumDevs, "midiOutGetNumDevs");
	return call != nullptr ? call() : 0;
}

MMRESULT WINAPI midiOutGetDevCapsW(UINT_PTR id, LPMIDIOUTCAPSW caps, UINT size)
{
	static const auto call = winmm_function(&midiOutGetDevCapsW, "midiOutGetDevCapsW");
	return call != nullptr ? call(id, caps, size) : MMSYSERR_NODRIVER;
}
