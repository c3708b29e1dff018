// SPDX-FileCopyrightText: 2026 The Zavotrin developers
// SPDX-License-Identifier: MIT

// The framework layer: the application object and its initialization.
#include "framework.h"

#include <gtest/gtest.h>

namespace {

HINSTANCE some_module(void)
{
	static char image;
	return reinterpret_cast<HINSTANCE>(&image);
}

TEST(Framework, InitializationRecordsItsArgumentsInTheApplicationObject)
{
	WCHAR command_line[] = L"zavotrin.exe --ignored";
	CWinApp app(nullptr);

	ASSERT_EQ(AfxGetApp(), &app);
	EXPECT_EQ(app.m_pszAppName, nullptr);
	EXPECT_NE(AfxWinInit(some_module(), nullptr, command_line, 0), 0);
	EXPECT_EQ(app.m_hInstance, some_module());
	EXPECT_EQ(app.m_lpCmdLine, command_line);
	EXPECT_EQ(app.m_nCmdShow, 0);
}

TEST(Framework, InitializationFailsWithoutAnApplicationOrAModule)
{
	WCHAR command_line[] = L"zavotrin.exe";

	// This test program has no global application object.
	ASSERT_EQ(AfxGetApp(), nullptr);
	EXPECT_EQ(AfxWinInit(some_module(), nullptr, command_line, 0), 0);

	CWinApp app(nullptr);
	EXPECT_EQ(AfxWinInit(nullptr, nullptr, command_line, 0), 0);
}

TEST(Framework, ApplicationObjectIsGoneOnceDestroyed)
{
	{
		CWinApp app(nullptr);
	}
	EXPECT_EQ(AfxGetApp(), nullptr);
}

} // namespace
