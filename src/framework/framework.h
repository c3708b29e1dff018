// SPDX-FileCopyrightText: 2026 The Zavotrin developers
// SPDX-License-Identifier: MIT

// The little of an application framework that the lister starts up: one
// application object per process, and the framework's one-time initialization,
// which records the process's instance handle, command line and show state in it.
#ifndef ZAVOTRIN_FRAMEWORK_H
#define ZAVOTRIN_FRAMEWORK_H

#include "platform.h"

class CWinApp {
public:
	explicit CWinApp(LPCWSTR app_name = nullptr);
	~CWinApp();
	CWinApp(const CWinApp &) = delete;
	CWinApp &operator=(const CWinApp &) = delete;

	LPCWSTR m_pszAppName;
	HINSTANCE m_hInstance;
	LPWSTR m_lpCmdLine;
	int m_nCmdShow;
};

// The application object of this process, or null while there is none.
CWinApp *AfxGetApp(void);

// Nonzero on success. Fails when there is no application object to initialize
// or no instance handle to record.
BOOL AfxWinInit(HINSTANCE instance, HINSTANCE previous_instance, LPWSTR command_line,
		int show);

#endif
