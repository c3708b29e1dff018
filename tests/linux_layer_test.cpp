// The Linux platform layer over a fake libasound: which ports are devices, in
// what order, how their names come out, and how it meets a missing or locked
// sequencer.
#include "fake_alsa.h"
#include "platform.h"

#include <alsa/asoundlib.h>
#include <cerrno>
#include <cstdlib>
#include <cwchar>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// A subscribable direction needs both of its bits: the listing test below has a port with READ and
// WRITE but neither SUBS bit, and expects it in neither list.
const unsigned in = SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ;
const unsigned out = SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE;
const unsigned midi = SND_SEQ_PORT_TYPE_MIDI_GENERIC;

struct listed {
	std::vector<std::wstring> inputs;
	std::vector<std::wstring> outputs;
};

// Gives the fake its ports, then asks the layer as a caller would: a count first, then one query
// for each id below it. The record is reused and EXPECT_EQ doesn't stop the loop, so after a
// failed query the name added is whatever the record still held.
listed list_ports(const std::vector<fake_port> &ports)
{
	listed result;
	MIDIINCAPSW in_caps{};
	MIDIOUTCAPSW out_caps{};

	fake_alsa_set_ports(ports.data(), ports.size());
	UINT in_count = midiInGetNumDevs();
	for (UINT id = 0; id < in_count; id++) {
		EXPECT_EQ(midiInGetDevCapsW(id, &in_caps, sizeof in_caps), MMSYSERR_NOERROR);
		result.inputs.emplace_back(in_caps.szPname);
	}
	UINT out_count = midiOutGetNumDevs();
	for (UINT id = 0; id < out_count; id++) {
		EXPECT_EQ(midiOutGetDevCapsW(id, &out_caps, sizeof out_caps), MMSYSERR_NOERROR);
		result.outputs.emplace_back(out_caps.szPname);
	}
	return result;
}

// The port is readable only, so its name can come back only among the inputs. The placeholder
// tells a port left out from one listed with an empty name, and keeps index 0 off an empty vector.
std::wstring name_of_port(const char *name)
{
	listed result = list_ports({{20, 0, in, midi, name}});
	return result.inputs.empty() ? L"(not listed)" : result.inputs[0];
}

TEST(LinuxLayer, ListsConnectablePortsOfMidiTypeOnly)
{
	// Each port expected in neither list breaks a single rule and is otherwise acceptable, so
	// dropping one check from the layer makes one of these names appear.
	listed result = list_ports({
		{0, 0, in | out, midi, "System Timer"},
		{14, 0, in | out, midi | SND_SEQ_PORT_TYPE_APPLICATION, "Midi Through Port-0"},
		{20, 0, SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_WRITE, midi, "No subscription"},
		{20, 1, in, midi, "Read only"},
		{20, 2, out, SND_SEQ_PORT_TYPE_SYNTH, "Write only synth"},
		{21, 0, in | out | SND_SEQ_PORT_CAP_NO_EXPORT, midi, "Hidden"},
		{21, 1, in | out, 0, "Untyped"},
		{21, 2, in | out, SND_SEQ_PORT_TYPE_DIRECT_SAMPLE, "Audio only"},
		{128, 3, in, SND_SEQ_PORT_TYPE_APPLICATION, "Application"},
		{fake_own_client, 0, in | out, midi, "Our own port"},
	});

	EXPECT_EQ(result.inputs,
		  (std::vector<std::wstring>{L"Midi Through Port-0", L"Read only", L"Application"}));
	EXPECT_EQ(result.outputs,
		  (std::vector<std::wstring>{L"Midi Through Port-0", L"Write only synth"}));
}

TEST(LinuxLayer, OrdersByClientThenPort)
{
	// Given out of order, with numbers of different lengths: compared as text, 129 would come
	// before 24.
	listed result = list_ports({
		{129, 1, in, midi, "129:1"},
		{24, 5, in, midi, "24:5"},
		{129, 0, in, midi, "129:0"},
		{24, 0, in, midi, "24:0"},
	});

	EXPECT_EQ(result.inputs, (std::vector<std::wstring>{L"24:0", L"24:5", L"129:0", L"129:1"}));
}

TEST(LinuxLayer, DecodesAndCutsNames)
{
	const std::string clef = "\xf0\x9d\x84\x9e"; // U+1D11E, four bytes
	std::string clefs;
	for (int i = 0; i < 21; i++)
		clefs += clef;
	// Bytes that don't decode give one U+FFFD each, not one per sequence: the three bytes of the
	// encoded surrogate become three. A control character also becomes one U+FFFD.
	const struct {
		std::string name;
		std::wstring expected;
	} cases[] = {
		{"Caf\xc3\xa9 \xce\xa9", L"Caf\u00e9 \u03a9"},
		{"bad \xff\xfe", L"bad \uFFFD\uFFFD"},
		{"overlong \xc0\xaf", L"overlong \uFFFD\uFFFD"},
		{"surrogate \xed\xa0\x80", L"surrogate \uFFFD\uFFFD\uFFFD"},
		{"stray \x80 byte", L"stray \uFFFD byte"},
		{"cut \xe2\x82", L"cut \uFFFD\uFFFD"},
		{"line\nbreak\x1b[0m\x7f", L"line\uFFFDbreak\uFFFD[0m\uFFFD"},
		// The 31st character is a four-byte one: kept whole, the rest left out.
		{std::string(30, 'a') + clef + "xyz", std::wstring(30, L'a') + L"\U0001D11E"},
		{std::string(63, 'b'), std::wstring(31, L'b')},
		// ALSA keeps 63 bytes: 15 clefs and three bytes of the 16th.
		{clefs, std::wstring(15, L'\U0001D11E') + L"\uFFFD\uFFFD\uFFFD"},
	};

	for (const auto &c : cases)
		EXPECT_EQ(name_of_port(c.name.c_str()), c.expected) << c.name;
}

TEST(LinuxLayer, PortGoneSinceCountingFailsItsQueryAlone)
{
	MIDIINCAPSW caps;

	list_ports({{20, 0, in, midi, "Going"}, {20, 1, in, midi, "Staying"}});
	ASSERT_EQ(midiInGetNumDevs(), 2u);
	// Removed after the count and with no new count, so the ids keep their meaning: 0 is still the
	// lost port and 1 the remaining one.
	fake_alsa_remove_port(20, 0);

	// The marker shows that a failed query leaves the name alone. It fills the field without a
	// terminator, so only its first character is compared.
	std::wmemset(caps.szPname, L'x', MAXPNAMELEN);
	EXPECT_EQ(midiInGetDevCapsW(0, &caps, sizeof caps), MMSYSERR_NODRIVER);
	EXPECT_EQ(caps.szPname[0], L'x');
	EXPECT_EQ(midiInGetDevCapsW(1, &caps, sizeof caps), MMSYSERR_NOERROR);
	EXPECT_STREQ(caps.szPname, L"Staying");
	EXPECT_EQ(midiInGetDevCapsW(2, &caps, sizeof caps), MMSYSERR_BADDEVICEID);
	EXPECT_EQ(midiInGetDevCapsW(1, &caps, sizeof caps - 1), MMSYSERR_INVALPARAM);
}

// Listing n ports costs a fixed number of sequencer calls per port and client.
TEST(LinuxLayer, SequencerCallsGrowLinearlyWithPorts)
{
	for (int clients : {1, 20}) {
		std::vector<fake_port> ports;
		for (int client = 0; client < clients; client++) {
			for (int port = 0; port < 10; port++)
				ports.push_back({20 + client, port, in | out, midi, "p"});
		}
		fake_alsa_reset_counts();
		listed result = list_ports(ports);
		fake_alsa_counts calls = fake_alsa_calls();

		const int n = static_cast<int>(ports.size());
		EXPECT_EQ(result.inputs.size() + result.outputs.size(), 2 * ports.size());
		// The factor 2 is for inputs and outputs. Each walk takes one step more than it finds, the
		// one that meets the end: 20 clients of 10 ports give 400 lookups, 2 * (200 + 20) = 440
		// port steps and 2 * (20 + 1) = 42 client steps.
		EXPECT_EQ(calls.port_lookups, 2 * n);
		EXPECT_EQ(calls.port_walk_steps, 2 * (n + clients));
		EXPECT_EQ(calls.client_walk_steps, 2 * (clients + 1));
	}
}

// Each of these runs in a process of its own, since the sequencer is opened once per run.
class LinuxLayerRun : public testing::Test {
protected:
	static void SetUpTestSuite()
	{
		// This style starts the test program afresh for the child, which then runs the test up to
		// its EXPECT_EXIT. A plain fork would inherit a sequencer already opened by an earlier
		// test.
		GTEST_FLAG_SET(death_test_style, "threadsafe");
	}
};

// Checks inside the child, whose counters the parent can't see, and reports through the exit
// status. Asking for both directions gives the layer a chance to open twice, and a failed open
// counts too. std::exit, unlike _exit, runs the exit handlers.
void count_both_and_exit(void)
{
	UINT devices = midiInGetNumDevs() + midiOutGetNumDevs();
	fake_alsa_counts calls = fake_alsa_calls();
	std::exit(devices == 0 && calls.opens == 1 ? 0 : 1);
}

TEST_F(LinuxLayerRun, MissingSequencerMeansNoDevicesAndNoWord)
{
	fake_alsa_fail_open(-ENOENT);
	EXPECT_EXIT(count_both_and_exit(), testing::ExitedWithCode(0), testing::IsEmpty());
}

TEST_F(LinuxLayerRun, LockedSequencerIsNamedOnceOnStderr)
{
	fake_alsa_fail_open(-EACCES);
	// Eq compares the whole of stderr, so a second message from the output count would fail the
	// test.
	EXPECT_EXIT(count_both_and_exit(), testing::ExitedWithCode(0),
		    testing::Eq("zavotrin: cannot open the ALSA sequencer: Permission denied\n"));
}

TEST_F(LinuxLayerRun, SequencerIsOpenedOnceAndClosedAtExit)
{
	fake_alsa_set_ports(nullptr, 0);
	fake_alsa_announce_close(true);
	EXPECT_EXIT(count_both_and_exit(), testing::ExitedWithCode(0),
		    testing::Eq("sequencer closed\n"));
}

TEST(LinuxLayer, CommandLineAndModuleHandle)
{
	LPWSTR command_line = GetCommandLineW();

	ASSERT_NE(command_line, nullptr);
	EXPECT_NE(std::wcsstr(command_line, L"zavotrin_linux_layer_tests"), nullptr);
	// Compares pointers, not text: repeated calls must return the same string.
	EXPECT_EQ(GetCommandLineW(), command_line);
	EXPECT_NE(GetModuleHandleW(nullptr), nullptr);
	EXPECT_EQ(GetModuleHandleW(L"winmm.dll"), nullptr);
}

} // namespace
