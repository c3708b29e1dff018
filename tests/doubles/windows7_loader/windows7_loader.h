// SPDX-FileCopyrightText: 2026 The Zavotrin developers
// SPDX-License-Identifier: MIT

// Windows 7 without update KB2533623, as far as loading a DLL goes, for a test
// build of the Windows layer (ZAVOTRIN_TEST_LOADER names this file): kernel32
// has no SetDefaultDllDirectories, and LoadLibraryExW refuses the search flags
// that came with it. Included after windows.h, in place of the two functions.
#ifndef ZAVOTRIN_WINDOWS7_LOADER_H
#define ZAVOTRIN_WINDOWS7_LOADER_H

#include <cstring>
#include <windows.h>

inline FARPROC windows7_get_proc_address(HMODULE module, const char *name)
{
	if (std::strcmp(name, "SetDefaultDllDirectories") == 0) {
		SetLastError(ERROR_PROC_NOT_FOUND);
		return nullptr;
	}
	return GetProcAddress(module, name);
}

inline HMODULE windows7_load_library_ex(LPCWSTR name, HANDLE file, DWORD flags)
{
	const DWORD search_flags = LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_APPLICATION_DIR |
				   LOAD_LIBRARY_SEARCH_USER_DIRS | LOAD_LIBRARY_SEARCH_SYSTEM32 |
				   LOAD_LIBRARY_SEARCH_DEFAULT_DIRS;
	if ((flags & search_flags) != 0) {
		SetLastError(ERROR_INVALID_PARAMETER);
		return nullptr;
	}
	return LoadLibraryExW(name, file, flags);
}

#define GetProcAddress windows7_get_proc_address
#define LoadLibraryExW windows7_load_library_ex

#endif
