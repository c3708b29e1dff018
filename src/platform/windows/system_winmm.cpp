// The MIDI functions, answered by the winmm.dll in the system folder and by no
// other. Imported the usual way, winmm would be looked for beside the executable
// and in the current folder first (it is not one of the DLLs Windows always takes
// from the system folder), so a winmm.dll lying next to Zavotrin.exe in a
// Downloads folder would run inside it. Loading it with LoadLibraryExW and the
// system-folder-only search is the least machinery for that with MinGW-w64: GNU
// ld has no delay-loading of its own, and the flag also keeps winmm's own
// dependencies to the system folder.
#include "platform.h"

namespace {

HMODULE system_winmm(void)
{
	// Loaded once, at the first MIDI call, and kept until the process ends.
	static const HMODULE winmm =
		LoadLibraryExW(L"winmm.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
	return winmm;
}

// winmm's function called name, as a pointer of the same type as ours (the first
// argument, for its type only); null where winmm or the function is missing.
template <typename Function>
Function winmm_function(Function, const char *name)
{
	HMODULE winmm = system_winmm();
	FARPROC address = winmm != nullptr ? GetProcAddress(winmm, name) : nullptr;
	// Through the generic function pointer type, which GCC accepts as a cast
	// between function types.
	return reinterpret_cast<Function>(reinterpret_cast<void (*)(void)>(address));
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
