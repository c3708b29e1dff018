// SPDX-FileCopyrightText: 2026 The Zavotrin developers
// SPDX-License-Identifier: MIT

// The print routine: formatting and the conversion to the locale's encoding.
#include "console.h"
#include "fake_platform.h"

#include <clocale>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>

namespace {

struct printed {
	int result;
	std::string bytes;
};

template <typename... Values>
printed print_in_locale(const char *locale, const wchar_t *format, Values... values)
{
	printed out;

	EXPECT_NE(std::setlocale(LC_ALL, locale), nullptr) << locale;
	testing::internal::CaptureStdout();
	out.result = console_print(format, values...);
	std::fflush(stdout);
	out.bytes = testing::internal::GetCapturedStdout();
	std::setlocale(LC_ALL, "C");
	return out;
}

TEST(ConsolePrint, FormatsWideStringsAndNumbers)
{
	printed out = print_in_locale("C", L"DevID #%2d [%s] %d%%\n", 7, L"Synth", 123);

	EXPECT_EQ(out.bytes, "DevID # 7 [Synth] 123%\n");
	EXPECT_EQ(out.result, 23);
}

// Conversions the program's own lines do not use go to the C library, %s
// still taking a wide string; a line longer than the routine holds is not printed.
TEST(ConsolePrint, LeavesOtherFormatsToTheCLibrary)
{
	printed other = print_in_locale("C", L"[%5s|%-3d|%x|%c]\n", L"ab", 7, 255, L'z');
	EXPECT_EQ(other.bytes, "[   ab|7  |ff|z]\n");
	EXPECT_EQ(other.result, 17);

	const std::wstring long_name(300, L'x');
	printed too_long = print_in_locale("C", L"[%s]\n", long_name.c_str());
	EXPECT_EQ(too_long.bytes, "");
	EXPECT_EQ(too_long.result, -1);
}

TEST(ConsolePrint, EncodesForTheCurrentLocale)
{
	const wchar_t *const mixed = L"Caf\u00e9 \u03a9 \U0001D11E end";
	// Each character the encoding lacks is one '?', and the line goes on after it.
	const struct {
		const char *locale;
		const wchar_t *name;
		const char *expected;
	} cases[] = {
#ifdef _WIN32
		{"C", mixed, "[Caf\xe9 ? ? end]\n"},
		{".1252", mixed, "[Caf\xe9 ? ? end]\n"},
		{".1253", mixed, "[Caf? \xd9 ? end]\n"},
#else
		{"C.UTF-8", mixed, "[Caf\xc3\xa9 \xce\xa9 \xf0\x9d\x84\x9e end]\n"},
		{"C", mixed, "[Caf? ? ? end]\n"},
		// Characters below 0x100 alone do not make a line ASCII.
		{"C", L"Caf\u00e9 cr\u00e8me", "[Caf? cr?me]\n"},
#endif
		{"C", L"plain ASCII", "[plain ASCII]\n"},
	};

	for (const auto &c : cases)
		EXPECT_EQ(print_in_locale(c.locale, L"[%s]\n", c.name).bytes, c.expected) << c.locale;
}

#ifndef _WIN32
// Windows' own console is tested under Wine, in a terminal.
TEST(ConsolePrint, HandsAConsoleTheWideTextItself)
{
	fake_reset();
	fake_use_console(true);
	printed out = print_in_locale("C", L"DevID #%2d [%s]\n", 3, L"Caf\u00e9 \u03a9");
	fake_use_console(false);

	EXPECT_EQ(out.bytes, "");
	EXPECT_EQ(out.result, 19);
	EXPECT_STREQ(fake_console_text(), L"DevID # 3 [Caf\u00e9 \u03a9]\r\n");
}
#endif

TEST(ConsolePrint, WritesArgumentsLiterally)
{
	EXPECT_EQ(print_in_locale("C", L"[%s]\n", L"%s%n%d%ls%%").bytes, "[%s%n%d%ls%%]\n");
}

} // namespace
