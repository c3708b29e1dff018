// The framework's names for the fake executable, so that a test can make its
// initialization fail and see when it was called.
#include "fake_platform.h"
#include "framework.h"

#include <cstdio>

namespace {

CWinApp *current_app;

} // namespace

CWinApp::CWinApp(LPCWSTR app_name)
	: m_pszAppName(app_name), m_hInstance(nullptr), m_lpCmdLine(nullptr), m_nCmdShow(0)
{
	current_app = this;
}

CWinApp::~CWinApp()
{
	current_app = nullptr;
}

CWinApp *AfxGetApp(void)
{
	return current_app;
}

BOOL AfxWinInit(HINSTANCE instance, HINSTANCE previous_instance, LPWSTR command_line, int show)
{
	char call[80];

	std::snprintf(call, sizeof call, "AfxWinInit %s %s %s %d",
		      instance != nullptr ? "module" : "null",
		      previous_instance != nullptr ? "previous" : "null",
		      command_line != nullptr ? "command-line" : "null", show);
	fake_note_call(call);
	return fake_framework_init_fails() ? 0 : 1;
}
