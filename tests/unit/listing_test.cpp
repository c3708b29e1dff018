// SPDX-FileCopyrightText: 2026 The Zavotrin developers
// SPDX-License-Identifier: MIT

// The whole listing, byte for byte, for device sets served by the fake platform.
#include "fake_platform.h"
#include "listing.h"

#include <clocale>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Feeds made-up device sets to list_midi_devices() through the fake platform and compares the
// printed listing, or the calls made, with exact text. Every test goes through run_listing(),
// which resets the fake, installs the devices and captures standard output around one listing. The
// call record can still be read after it returns. The expected '?' replacements depend on the C
// locale, so a test that changes the locale has to put it back.
const WCHAR name_31[] = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcde";
// Fills all 32 characters of the field, leaving no room for a terminator.
const WCHAR name_32[] = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdef";

struct listing_case {
	const char *what;
	std::vector<fake_device> inputs;
	std::vector<fake_device> outputs;
	const char *expected;
};

std::string run_listing(const std::vector<fake_device> &inputs,
			const std::vector<fake_device> &outputs)
{
	// Drops the calls recorded by earlier tests, so that the record can be compared whole
	// afterwards.
	fake_reset();
	fake_set_devices(inputs.data(), static_cast<UINT>(inputs.size()), outputs.data(),
			 static_cast<UINT>(outputs.size()));
	testing::internal::CaptureStdout();
	list_midi_devices();
	// Pushes text still held in the stdio buffer into the capture before it is closed.
	std::fflush(stdout);
	return testing::internal::GetCapturedStdout();
}

std::vector<fake_device> numbered_devices(size_t count)
{
	// Even numbers get Port A and odd ones Port B, so a line paired with its neighbour's name
	// shows up in the comparison.
	static const WCHAR *const names[] = {L"Port A", L"Port B"};
	std::vector<fake_device> devices;
	for (size_t i = 0; i < count; i++)
		devices.push_back({names[i % 2], false});
	return devices;
}

TEST(Listing, PrintsEachDeviceSetExactly)
{
	// The flag beside a name makes that device's query fail. Its line is still expected, with its
	// number and empty brackets, so the long name before it must not show through. The
	// 32-character name loses its final 'f', because the last place in the field is kept for a
	// terminator.
	const listing_case cases[] = {
		{"no devices", {}, {}, "MIDI Input Devices:\nMIDI Output Devices:\n"},
		{"one input, two outputs",
		 {{L"USB Keyboard", false}},
		 {{L"Microsoft GS Wavetable Synth", false}, {L"Loop Back", false}},
		 "MIDI Input Devices:\n"
		 "DevID # 0 [USB Keyboard]\n"
		 "MIDI Output Devices:\n"
		 "DevID # 0 [Microsoft GS Wavetable Synth]\n"
		 "DevID # 1 [Loop Back]\n"},
		{"a name of the full 31 characters", {{name_31, false}}, {},
		 "MIDI Input Devices:\nDevID # 0 [ABCDEFGHIJKLMNOPQRSTUVWXYZabcde]\n"
		 "MIDI Output Devices:\n"},
		{"a name field with no terminator", {}, {{name_32, false}},
		 "MIDI Input Devices:\nMIDI Output Devices:\n"
		 "DevID # 0 [ABCDEFGHIJKLMNOPQRSTUVWXYZabcde]\n"},
		{"a failed query right after a long name",
		 {{name_31, false}, {L"gone", true}, {L"Short", false}}, {{name_31, false}, {L"gone", true}},
		 "MIDI Input Devices:\n"
		 "DevID # 0 [ABCDEFGHIJKLMNOPQRSTUVWXYZabcde]\n"
		 "DevID # 1 []\n"
		 "DevID # 2 [Short]\n"
		 "MIDI Output Devices:\n"
		 "DevID # 0 [ABCDEFGHIJKLMNOPQRSTUVWXYZabcde]\n"
		 "DevID # 1 []\n"},
		{"two devices of the same name", {{L"Twin", false}, {L"Twin", false}}, {},
		 "MIDI Input Devices:\nDevID # 0 [Twin]\nDevID # 1 [Twin]\nMIDI Output Devices:\n"},
		// U+FFFD, as each of them becomes, is '?' in the C locale.
		{"control characters in names, C0, DEL and C1",
		 {{L"line\nbreak\x1b[2J\x7f\x9b end", false}}, {{L"\ttab\x1f", false}},
		 "MIDI Input Devices:\n"
		 "DevID # 0 [line?break?[2J?? end]\n"
		 "MIDI Output Devices:\n"
		 "DevID # 0 [?tab?]\n"},
		{"line and paragraph separators, direction controls",
		 {{L"Line\u2028Para\u2029Bidi\u202a\u202e x\u2066\u2069 end", false}}, {},
		 "MIDI Input Devices:\nDevID # 0 [Line?Para?Bidi?? x?? end]\nMIDI Output Devices:\n"},
		{"format directives in a name", {{L"%s%n%d %ls %%", false}}, {},
		 "MIDI Input Devices:\nDevID # 0 [%s%n%d %ls %%]\nMIDI Output Devices:\n"},
		{"two-digit numbers fill the field", numbered_devices(12), numbered_devices(1),
		 "MIDI Input Devices:\n"
		 "DevID # 0 [Port A]\nDevID # 1 [Port B]\nDevID # 2 [Port A]\nDevID # 3 [Port B]\n"
		 "DevID # 4 [Port A]\nDevID # 5 [Port B]\nDevID # 6 [Port A]\nDevID # 7 [Port B]\n"
		 "DevID # 8 [Port A]\nDevID # 9 [Port B]\nDevID #10 [Port A]\nDevID #11 [Port B]\n"
		 "MIDI Output Devices:\n"
		 "DevID # 0 [Port A]\n"},
	};

	for (const listing_case &c : cases)
		EXPECT_EQ(run_listing(c.inputs, c.outputs), c.expected) << c.what;
}

#ifndef _WIN32
// In UTF-8 the replacements stand apart from the characters on either side of
// each range, which are shown as they are.
TEST(Listing, ReplacesSeparatorsAndDirectionControlsAlone)
{
	ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
	// U+2027 and U+202F lie just outside the range U+2028 to U+202E, and U+2065 and U+206A just
	// outside U+2066 to U+2069. An off-by-one at either end of a range would change the output.
	std::string output = run_listing(
		{{L"\u2027\u2028\u2029\u202a\u202e\u202f|\u2065\u2066\u2069\u206a", false}}, {});
	// Restored before the check, because other tests here expect U+FFFD to come out as '?'.
	std::setlocale(LC_ALL, "C");

	EXPECT_EQ(output, "MIDI Input Devices:\nDevID # 0 [\u2027\ufffd\ufffd\ufffd\ufffd\u202f|"
			  "\u2065\ufffd\ufffd\u206a]\nMIDI Output Devices:\n");
}
#endif

TEST(Listing, ThreeDigitNumbersWidenTheField)
{
	// 101 devices are numbered 0 to 100, the smallest set that reaches three digits.
	std::string output = run_listing({}, numbered_devices(101));

	EXPECT_NE(output.find("\nDevID #99 [Port B]\nDevID #100 [Port A]\n"), std::string::npos);
	// The last line is exactly 20 bytes with its newline, so this also shows that nothing is
	// printed after it.
	EXPECT_EQ(output.substr(output.size() - 20), "DevID #100 [Port A]\n");
}

// Each count is read once, before that kind's queries; every device is asked for
// in ascending order with the full size of its record.
TEST(Listing, AsksThePlatformInOrderWithFullRecordSizes)
{
	// The second input fails its query, and the output devices must still be counted and asked
	// for.
	run_listing({{L"In", false}, {L"In", true}}, {{L"Out", false}});

	// The whole record is compared, so a repeated count, a retry of the failed query or any extra
	// call would fail the test.
	EXPECT_EQ(std::string(fake_calls()),
		  "midiInGetNumDevs\n"
		  "midiInGetDevCapsW 0 " + std::to_string(sizeof(MIDIINCAPSW)) + "\n"
		  "midiInGetDevCapsW 1 " + std::to_string(sizeof(MIDIINCAPSW)) + "\n"
		  "midiOutGetNumDevs\n"
		  "midiOutGetDevCapsW 0 " + std::to_string(sizeof(MIDIOUTCAPSW)) + "\n");
}

} // namespace
