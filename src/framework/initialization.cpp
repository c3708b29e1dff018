// SPDX-FileCopyrightText: 2026 The Zavotrin developers
// SPDX-License-Identifier: MIT

#include "framework.h"

BOOL AfxWinInit(HINSTANCE instance, HINSTANCE, LPWSTR command_line, int show)
{
	CWinApp *app = AfxGetApp();

	// Both are checked before any store, so a failed call changes nothing.
	if (app == nullptr || instance == nullptr)
		return 0;
	app->m_hInstance = instance;
	// Keeps the pointer, not a copy of the text.
	app->m_lpCmdLine = command_line;
	app->m_nCmdShow = show;
	return 1;
}
