// SPDX-FileCopyrightText: 2026 The Zavotrin developers
// SPDX-License-Identifier: MIT

// Encoding a formatted line for the current locale, on its own: wide text and a
// locale in, bytes out.
#include "encode_for_locale.h"

#include <clocale>
#include <cstdlib>
#include <cwchar>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

namespace {

std::string encoded(const char *locale, const wchar_t *text)
{
	char out[encoded_capacity(64)];

	EXPECT_NE(std::setlocale(LC_ALL, locale), nullptr) << locale;
	size_t length = std::wcslen(text);
	size_t bytes = encode_for_locale(text, length, out, encoded_capacity(length));
	std::setlocale(LC_ALL, "C");
	return std::string(out, bytes);
}

#ifndef _WIN32
/*
 * Locales a fresh machine does not have, built with localedef from the
 * definitions of Debian's locales package and found through LOCPATH, which
 * glibc reads at each setlocale. TCVN5712-1 and EUC-JISX0213 are the stateful
 * encodings glibc offers for a locale: each holds a character back to see
 * whether the next one combines with it. Encodings with shift sequences
 * (ISO-2022-JP and the like) cannot be a locale's encoding on glibc, and have
 * no charmap to build one from.
 */
class EncodeForLocale : public testing::Test {
protected:
	static void SetUpTestSuite()
	{
		const char *const locales[][2] = {
			{"en_US", "ISO-8859-1"}, {"vi_VN", "TCVN5712-1"}, {"ja_JP", "EUC-JISX0213"}};
		mkdir(UNIT_LOCALE_DIR, 0755);
		for (const auto &locale : locales) {
			std::string path = std::string(UNIT_LOCALE_DIR "/") + locale[0] + "." + locale[1];
			struct stat built;
			if (stat((path + "/LC_CTYPE").c_str(), &built) == 0)
				continue;
			std::string command = "localedef -c -i " + std::string(locale[0]) + " -f " +
					      locale[1] + " " + path + " >/dev/null 2>&1";
			// localedef reports warnings with a failing status even when it
			// builds the locale; each case checks that its locale is there.
			int status = std::system(command.c_str());
			(void)status;
		}
		setenv("LOCPATH", UNIT_LOCALE_DIR, 1);
	}

	static void TearDownTestSuite()
	{
		unsetenv("LOCPATH");
	}
};
#else
using EncodeForLocale = testing::Test;
#endif

TEST_F(EncodeForLocale, EncodesEachCharacterOrOneQuestionMark)
{
	const wchar_t *const mixed = L"Caf\u00e9 \u03a9 \U0001D11E end";
	const struct {
		const wchar_t *text;
		const char *locale;
		const char *expected;
	} cases[] = {
		{L"", "C", ""},
		{L"plain ASCII\n", "C", "plain ASCII\n"},
#ifdef _WIN32
		// msvcrt converts a character the code page lacks to a look-alike (Ω to O
		// in 1252, é to e in 1253), which the read-back turns into '?'.
		{mixed, "C", "Caf\xe9 ? ? end"},
		{mixed, ".1252", "Caf\xe9 ? ? end"},
		{mixed, ".1253", "Caf? \xd9 ? end"},
		{L"\u00e9\u00e8\u00ea", ".1253", "???"},
		{L"", ".1252", ""},
#else
		{L"", "C.UTF-8", ""},
		{mixed, "C.UTF-8", "Caf\xc3\xa9 \xce\xa9 \xf0\x9d\x84\x9e end"},
		{mixed, "C", "Caf? ? ? end"},
		// Characters below 0x100 alone do not make a line ASCII.
		{L"Caf\u00e9 cr\u00e8me", "C", "Caf? cr?me"},
		{mixed, "en_US.ISO-8859-1", "Caf\xe9 ? ? end"},
		{L"\U0001D11E\U0001F3B9", "en_US.ISO-8859-1", "??"},
		// A letter is held back until the next character shows whether it
		// combines: still its own byte when the line goes one character at a time.
		{mixed, "vi_VN.TCVN5712-1", "Caf\xd0 ? ? end"},
		// The whole line reads back as one composed character (U+00E0), which is
		// not what was given: each of the two is encoded on its own.
		{L"a\u0300", "vi_VN.TCVN5712-1", "a\xb0"},
		// か and a combining semi-voiced mark make one character of the encoding.
		{L"\u304B\u309A", "ja_JP.EUC-JISX0213", "\xa4\xf7"},
		{L"\u304B \u03a9 \U0001D11E", "ja_JP.EUC-JISX0213", "\xa4\xab \xa6\xb8 ?"},
#endif
	};

	for (const auto &c : cases)
		EXPECT_EQ(encoded(c.locale, c.text), c.expected) << c.locale;
}

} // namespace
