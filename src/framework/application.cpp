// SPDX-FileCopyrightText: 2026 The Zavotrin developers
// SPDX-License-Identifier: MIT

#include "framework.h"

namespace {

// Constant-initialized, so it is ready before any global application object is built.
CWinApp *current_app = nullptr;

} // namespace

CWinApp::CWinApp(LPCWSTR app_name)
	: m_pszAppName(app_name), m_hInstance(nullptr), m_lpCmdLine(nullptr), m_nCmdShow(0)
{
	current_app = this;
}

CWinApp::~CWinApp()
{
	if (current_app == this)
		current_app = nullptr;
}

CWinApp *AfxGetApp(void)
{
	return current_app;
}
