// SPDX-FileCopyrightText: 2026 The Zavotrin developers
// SPDX-License-Identifier: MIT

// The process's module handle and command line on Linux.
#include "platform.h"

#include <cwchar>
#include <gtest/gtest.h>

namespace {

TEST(ProcessIdentity, CommandLineAndModuleHandle)
{
	LPWSTR command_line = GetCommandLineW();

	ASSERT_NE(command_line, nullptr);
	EXPECT_NE(std::wcsstr(command_line, L"zavotrin_linux_layer_tests"), nullptr);
	EXPECT_EQ(GetCommandLineW(), command_line);
	EXPECT_NE(GetModuleHandleW(nullptr), nullptr);
	EXPECT_EQ(GetModuleHandleW(L"winmm.dll"), nullptr);
}

} // namespace
