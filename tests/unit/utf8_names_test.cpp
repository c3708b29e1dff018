// SPDX-FileCopyrightText: 2026 The Zavotrin developers
// SPDX-License-Identifier: MIT

// Decoding the UTF-8 of port names and command lines.
#include "utf8_names.h"

#include <gtest/gtest.h>
#include <string>

namespace {

std::wstring decoded(const std::string &text, size_t capacity)
{
	WCHAR out[64];

	size_t stored = decode_utf8(text.data(), text.size(), out, capacity);
	EXPECT_EQ(stored, std::wcslen(out)) << text;
	return out;
}

TEST(Utf8Names, DecodesWellFormedTextAndReplacesEachBadByte)
{
	const std::string clef = "\xf0\x9d\x84\x9e"; // U+1D11E, four bytes
	std::string clefs;
	for (int i = 0; i < 21; i++)
		clefs += clef;
	const struct {
		std::string text;
		std::wstring expected;
	} cases[] = {
		{"", L""},
		{"Caf\xc3\xa9 \xce\xa9 \xe2\x82\xac " + clef, L"Caf\u00e9 \u03a9 \u20ac \U0001D11E"},
		{"bad \xff\xfe", L"bad \uFFFD\uFFFD"},
		{"overlong \xc0\xaf \xe0\x80\xaf", L"overlong \uFFFD\uFFFD \uFFFD\uFFFD\uFFFD"},
		{"surrogate \xed\xa0\x80", L"surrogate \uFFFD\uFFFD\uFFFD"},
		{"past U+10FFFF \xf4\x90\x80\x80", L"past U+10FFFF \uFFFD\uFFFD\uFFFD\uFFFD"},
		{"stray \x80 byte", L"stray \uFFFD byte"},
		{"cut \xe2\x82", L"cut \uFFFD\uFFFD"},
		// Control characters are the listing's business, not the decoder's.
		{"line\nbreak\x1b", L"line\nbreak\x1b"},
		// Text that ends inside a character, 15 clefs and three bytes of the 16th:
		// as bad as any other (a port name that fills ALSA's field is another matter).
		{clefs.substr(0, 63), std::wstring(15, L'\U0001D11E') + L"\uFFFD\uFFFD\uFFFD"},
	};

	for (const auto &c : cases)
		EXPECT_EQ(decoded(c.text, 63), c.expected) << c.text;
}

// A port name as ALSA hands it out: in a field of 64 bytes, cut at 63.
std::wstring decoded_port_name(const std::string &text)
{
	char field[port_name_bytes] = {};
	WCHAR out[64];

	text.copy(field, port_name_bytes - 1);
	size_t stored = decode_port_name(field, out, 63);
	EXPECT_EQ(stored, std::wcslen(out)) << text;
	return out;
}

TEST(Utf8Names, DropsOnlyACharacterCutByALSAsLimit)
{
	std::string clefs, keys = "A";
	for (int i = 0; i < 21; i++) {
		clefs += "\xf0\x9d\x84\x9e"; // U+1D11E, four bytes
		keys += "\xe9\x8d\xb5";       // U+9375, three bytes
	}
	const std::wstring fifteen_clefs(15, L'\U0001D11E');
	const struct {
		std::string text;
		std::wstring expected;
	} cases[] = {
		// Cut to 63 bytes, inside the 16th clef or the 21st key.
		{clefs, fifteen_clefs},
		{keys, L"A" + std::wstring(20, L'\u9375')},
		// A shorter name that ends inside a character was not cut by ALSA.
		{clefs.substr(0, 62), fifteen_clefs + L"\uFFFD\uFFFD"},
		// At the end of a full name, bytes that no character starts with are bad
		// data: a stray continuation byte, a lead byte with a wrong second byte.
		{std::string(62, 'a') + "\x80", std::wstring(62, L'a') + L"\uFFFD"},
		{std::string(61, 'a') + "\xe0\x80", std::wstring(61, L'a') + L"\uFFFD\uFFFD"},
		// A character cut short anywhere else in a full name.
		{"\xe9\x8d" + std::string(61, 'b'), L"\uFFFD\uFFFD" + std::wstring(61, L'b')},
		{"Short", L"Short"},
	};

	for (const auto &c : cases)
		EXPECT_EQ(decoded_port_name(c.text), c.expected) << c.text;
}

TEST(Utf8Names, StopsAtCapacityByWholeCharacters)
{
	const std::string clef = "\xf0\x9d\x84\x9e";
	const struct {
		std::string text;
		std::wstring expected;
	} cases[] = {
		{std::string(30, 'a') + clef + "xyz", std::wstring(30, L'a') + L"\U0001D11E"},
		{std::string(63, 'b'), std::wstring(31, L'b')},
		{std::string(31, 'c'), std::wstring(31, L'c')},
	};

	for (const auto &c : cases)
		EXPECT_EQ(decoded(c.text, 31), c.expected) << c.text;
}

} // namespace
