// Zavotrin: lists the MIDI input and output devices of this computer.

#include "console.h"
#include "framework.h"
#include "listing.h"
#include "platform.h"

// The one application object, built before main runs.
CWinApp zavotrin_app(nullptr);

int main()
{
	HMODULE module = GetModuleHandleW(nullptr);
	if (module == nullptr) {
		console_print(L"Fatal Error: GetModuleHandle failed\n");
		return 1;
	}
	if (!AfxWinInit(module, nullptr, GetCommandLineW(), 0)) {
		console_print(L"Fatal Error: MFC initialization failed\n");
		return 1;
	}
	// Only now: the fatal messages above stay in the run time's initial locale.
	select_output_locale();
	list_midi_devices();
	return 0;
}
