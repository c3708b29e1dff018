// SPDX-FileCopyrightText: 2026 The Zavotrin developers
// SPDX-License-Identifier: MIT

// The Linux MIDI functions over a fake libasound: which ports are devices (not a
// MIDI 2.0 endpoint's own port beside its groups, a group only in its blocks'
// directions), in what order, what one walk costs, that every answer comes from
// that one walk, in whatever order it is asked, and how a missing or locked
// sequencer is met.
#include "fake_alsa.h"
#include "platform.h"
#include "sequencer_snapshot.h"
#include "ump_queries.h"

#include <alsa/asoundlib.h>
#include <cerrno>
#include <cstdlib>
#include <cwchar>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

const unsigned in = SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ;
const unsigned out = SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE;
const unsigned midi = SND_SEQ_PORT_TYPE_MIDI_GENERIC;

struct listed {
	std::vector<std::wstring> inputs;
	std::vector<std::wstring> outputs;
};

// Several megabytes: kept out of the stack.
sequencer_snapshot snapshot;

std::wstring name_of(unsigned direction, UINT device_id)
{
	WCHAR name[MAXPNAMELEN];

	EXPECT_EQ(snapshot_device_name(&snapshot, direction, device_id, name), MMSYSERR_NOERROR);
	return name;
}

listed snapshot_of(const std::vector<fake_port> &ports, const std::vector<fake_block> &blocks = {})
{
	snd_seq_t *seq = nullptr;
	listed result;

	fake_alsa_set_ports(ports.data(), ports.size());
	fake_alsa_set_blocks(blocks.data(), blocks.size());
	EXPECT_EQ(snd_seq_open(&seq, "default", SND_SEQ_OPEN_INPUT, 0), 0);
	take_sequencer_snapshot(seq, &snapshot);
	snd_seq_close(seq);
	for (UINT i = 0; i < snapshot.input_count; i++)
		result.inputs.push_back(name_of(device_input, i));
	for (UINT i = 0; i < snapshot.output_count; i++)
		result.outputs.push_back(name_of(device_output, i));
	return result;
}

// On kernels from 6.5, which hide inactive ports from a walk that does not ask
// for them, and on kernels before, which show a port a client marked so.
TEST(SequencerSnapshot, ListsConnectablePortsOfMidiTypeOnly)
{
	for (bool kernel_hides_inactive : {true, false}) {
		fake_alsa_hide_inactive(kernel_hides_inactive);
		listed result = snapshot_of({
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
			// A MIDI 2.0 device: the kernel's endpoint port (no MIDI type), one of
			// alsa-lib's (MIDI type and all), a group, an inactive group.
			{24, 0, in | out | fake_cap_ump_endpoint, fake_type_ump, "MIDI 2.0"},
			{24, 1, in | out, midi | fake_type_ump, "Group 1 (Keys)"},
			{24, 2, in | out | fake_cap_inactive, midi | fake_type_ump, "Group 2"},
			{129, 0, in | out | fake_cap_ump_endpoint, midi | fake_type_ump, "MIDI 2.0"},
			{129, 1, in | out, midi | fake_type_ump, "Group 1 (Pads)"},
			{129, 2, in | out | fake_cap_inactive, midi | fake_type_ump, "Group 2"},
		});

		EXPECT_EQ(result.inputs,
			  (std::vector<std::wstring>{L"Midi Through Port-0", L"Read only", L"Group 1 (Keys)",
						     L"Application", L"Group 1 (Pads)"}))
			<< "kernel hides inactive ports: " << kernel_hides_inactive;
		EXPECT_EQ(result.outputs,
			  (std::vector<std::wstring>{L"Midi Through Port-0", L"Write only synth",
						     L"Group 1 (Keys)", L"Group 1 (Pads)"}))
			<< "kernel hides inactive ports: " << kernel_hides_inactive;
	}
	fake_alsa_hide_inactive(true);
}

// A MIDI 2.0 group has its endpoint's capabilities whatever its blocks'
// directions, which have the last word: taken from the client's blocks, as the
// kernel computes them, where the client has any, since the port's own reads
// 0 to a 32-bit program on a 64-bit kernel; else the port's own.
TEST(SequencerSnapshot, GroupsAreDevicesInTheirBlocksDirectionsOnly)
{
	const unsigned group = midi | fake_type_ump;
	const unsigned both = fake_dir_input | fake_dir_output;
	const struct {
		const char *what;
		std::vector<fake_block> blocks;
		unsigned caps;
		unsigned type;
		unsigned direction;
		bool input, output;
	} cases[] = {
		{"no blocks, no direction (before 6.5)", {}, in | out, group, 0, true, true},
		{"no blocks, sending only", {}, in | out, group, fake_dir_input, true, false},
		{"no blocks, receiving only", {}, in | out, group, fake_dir_output, false, true},
		{"no blocks, both ways, readable only", {}, in, group, both, true, false},
		{"block sending only, the port's direction unread (32-bit on 64-bit)",
		 {{20, 0, 0, 1, fake_dir_input}}, in | out, group, 0, true, false},
		{"block receiving only, the port's direction unread",
		 {{20, 0, 0, 1, fake_dir_output}}, in | out, group, 0, false, true},
		{"the blocks win over the port's direction", {{20, 0, 0, 1, fake_dir_output}},
		 in | out, group, fake_dir_input, false, true},
		{"a sending and a receiving block over the group",
		 {{20, 0, 0, 1, fake_dir_input}, {20, 3, 0, 2, fake_dir_output}}, in | out, group, 0,
		 true, true},
		{"a block of groups 1 to 3, its id not the first", {{20, 7, 0, 3, fake_dir_output}},
		 in | out, group, 0, false, true},
		{"a block over other groups only", {{20, 0, 1, 2, fake_dir_output}}, in | out, group,
		 fake_dir_input, true, true},
		{"a block past group 16 is ignored",
		 {{20, 0, 0, 17, fake_dir_output}, {20, 1, 15, 2, fake_dir_output}}, in | out, group, 0,
		 true, true},
		{"another client's blocks", {{21, 0, 0, 1, fake_dir_output}}, in | out, group,
		 fake_dir_input, true, false},
		{"MIDI 1.0 port giving a direction", {}, in | out, midi, fake_dir_input, true, true},
		{"MIDI 1.0 port, readable only", {}, in, midi, both, true, false},
	};

	for (const auto &c : cases) {
		// Group 1 is port 1: port 0 is its endpoint's own.
		fake_port port{20, 1, c.caps, c.type, "Port"};
		port.direction = c.direction;
		listed result = snapshot_of({port}, c.blocks);
		EXPECT_EQ(result.inputs.size(), c.input ? 1u : 0u) << c.what;
		EXPECT_EQ(result.outputs.size(), c.output ? 1u : 0u) << c.what;
	}
}

// Each group on a client of several devices' worth of groups, in its own blocks'
// directions.
TEST(SequencerSnapshot, EachGroupTakesTheBlocksThatCoverIt)
{
	const unsigned group = midi | fake_type_ump;
	listed result = snapshot_of(
		{{24, 0, in | out | fake_cap_ump_endpoint, group, "Endpoint"},
		 {24, 1, in | out, group, "Group 1 (Keys)"},
		 {24, 2, in | out, group, "Group 2 (Pads)"},
		 {24, 3, in | out, group, "Group 3 (Lights)"},
		 {24, 4, in | out, group, "Group 4 (Tape)"}},
		{{24, 0, 0, 1, fake_dir_input | fake_dir_output}, {24, 1, 1, 1, fake_dir_input},
		 {24, 2, 2, 1, fake_dir_output}, {24, 3, 3, 1, fake_dir_input | fake_dir_output}});

	EXPECT_EQ(result.inputs, (std::vector<std::wstring>{L"Group 1 (Keys)", L"Group 2 (Pads)",
							     L"Group 4 (Tape)"}));
	EXPECT_EQ(result.outputs, (std::vector<std::wstring>{L"Group 1 (Keys)", L"Group 3 (Lights)",
							      L"Group 4 (Tape)"}));
}

TEST(SequencerSnapshot, OrdersByClientThenPort)
{
	listed result = snapshot_of({
		{129, 1, in, midi, "129:1"},
		{24, 5, in, midi, "24:5"},
		{129, 0, in, midi, "129:0"},
		{24, 0, in, midi, "24:0"},
	});

	EXPECT_EQ(result.inputs, (std::vector<std::wstring>{L"24:0", L"24:5", L"129:0", L"129:1"}));
}

TEST(SequencerSnapshot, NamesAreDecodedAndCutTo31Characters)
{
	listed result = snapshot_of({
		{20, 0, in, midi, "Caf\xc3\xa9 \xce\xa9 \xff"},
		{20, 1, in, midi, "A port name much longer than thirty-one characters"},
	});

	EXPECT_EQ(result.inputs, (std::vector<std::wstring>{L"Caf\u00e9 \u03a9 \uFFFD",
							     L"A port name much longer than th"}));
}

// One query per client and one per port it has, the end of each walk included;
// nothing is asked of the System client or of the walker's own. Inactive ports
// are never asked for: kernels from 6.5 hide them, and the rule leaves them out
// on kernels before. Blocks are asked once of each client with MIDI 2.0 groups,
// and of no other.
TEST(SequencerSnapshot, OneWalkCostsAQueryPerClientAndPerPort)
{
	for (int clients : {1, 20}) {
		std::vector<fake_port> ports{{0, 0, in, midi, "Timer"}, {0, 1, in, midi, "Announce"},
					     {fake_own_client, 0, in, midi, "Ours"}};
		for (int client = 0; client < clients; client++) {
			for (int port = 0; port < 10; port++)
				ports.push_back({20 + client, port, in | out, midi, "p"});
		}
		fake_alsa_reset_counts();
		listed result = snapshot_of(ports);
		fake_alsa_counts calls = fake_alsa_calls();

		EXPECT_EQ(result.inputs.size(), 10u * clients);
		EXPECT_EQ(result.outputs.size(), 10u * clients);
		EXPECT_EQ(calls.client_walk_steps, clients + 3);
		EXPECT_EQ(calls.port_walk_steps, 11 * clients);
		EXPECT_EQ(calls.port_walk_steps_hiding_inactive, calls.port_walk_steps);
		EXPECT_EQ(calls.port_lookups, 0);
		EXPECT_EQ(calls.block_queries, 0);
	}

	const unsigned group = midi | fake_type_ump;
	std::vector<fake_port> ports{{20, 0, in | out, midi, "MIDI 1.0"},
				     {21, 0, in | out | fake_cap_ump_endpoint, group, "Endpoint"}};
	for (int port = 1; port <= 16; port++)
		ports.push_back({21, port, in | out, group, "Group"});
	fake_alsa_reset_counts();
	snapshot_of(ports, {{21, 0, 0, 16, fake_dir_input | fake_dir_output}});
	EXPECT_EQ(fake_alsa_calls().block_queries, max_ump_blocks);
}

// The listing asks in order; any other order gets the same answers.
TEST(SequencerSnapshot, NamesAreFoundInAnyOrder)
{
	std::vector<fake_port> ports;
	std::vector<std::string> names;
	for (int port = 0; port < 9; port++)
		names.push_back("Port " + std::to_string(port));
	for (int port = 0; port < 9; port++)
		ports.push_back({20, port, port % 3 == 0 ? out : port % 3 == 1 ? in : in | out, midi,
				 names[port].c_str()});
	listed in_order = snapshot_of(ports);
	ASSERT_EQ(in_order.inputs.size(), 6u);
	ASSERT_EQ(in_order.outputs.size(), 6u);

	for (UINT id : {5u, 0u, 3u, 3u, 4u, 1u, 2u}) {
		EXPECT_EQ(name_of(device_input, id), in_order.inputs[id]) << "input " << id;
		EXPECT_EQ(name_of(device_output, 5 - id), in_order.outputs[5 - id]) << "output " << id;
	}
	WCHAR name[MAXPNAMELEN];
	EXPECT_EQ(snapshot_device_name(&snapshot, device_input, 6, name), MMSYSERR_BADDEVICEID);
	EXPECT_EQ(name_of(device_input, 5), in_order.inputs[5]);
}

// Each of these runs in a process of its own: the first MIDI call of a process
// takes its snapshot.
class MidiFunctions : public testing::Test {
protected:
	static void SetUpTestSuite()
	{
		GTEST_FLAG_SET(death_test_style, "threadsafe");
	}
};

void count_both_and_exit(void)
{
	UINT devices = midiInGetNumDevs() + midiOutGetNumDevs();
	fake_alsa_counts calls = fake_alsa_calls();
	std::exit(devices == 0 && calls.opens == 1 ? 0 : 1);
}

// What the line says is sequencer_messages_test's; here, that it comes once,
// alone, and libasound's own complaint does not.
TEST_F(MidiFunctions, MissingSequencerMeansNoDevicesAndOneLine)
{
	fake_alsa_fail_open(-ENOENT);
	EXPECT_EXIT(count_both_and_exit(), testing::ExitedWithCode(0),
		    testing::MatchesRegex("zavotrin: no ALSA sequencer here [^\n]*\n"));
}

TEST_F(MidiFunctions, LockedSequencerIsNamedOnceOnStderr)
{
	fake_alsa_fail_open(-EACCES);
	EXPECT_EXIT(count_both_and_exit(), testing::ExitedWithCode(0),
		    testing::MatchesRegex(
			    "zavotrin: cannot open the ALSA sequencer: Permission denied[^\n]*\n"));
}

void walk_then_say_so(void)
{
	midiOutGetNumDevs();
	std::fputs("walked\n", stderr);
	midiInGetNumDevs();
	std::exit(fake_alsa_calls().opens == 1 ? 0 : 1);
}

TEST_F(MidiFunctions, SequencerIsOpenedOnceAndClosedRightAfterTheWalk)
{
	fake_alsa_set_ports(nullptr, 0);
	fake_alsa_announce_close(true);
	EXPECT_EXIT(walk_then_say_so(), testing::ExitedWithCode(0),
		    testing::Eq("sequencer closed\nwalked\n"));
}

// Ports that come, go or change after the first call change nothing in the
// answers: every name is that of a device of its kind at the moment of the walk.
void list_while_ports_change(void)
{
	const fake_port before[] = {
		{20, 0, in, midi, "Keyboard"}, {20, 1, out, midi, "Synth"}, {21, 0, in, midi, "Pad"}};
	const fake_port after[] = {
		{20, 0, out, midi, "Reused number"}, {22, 0, in, midi, "New"}};
	MIDIINCAPSW in_caps;
	MIDIOUTCAPSW out_caps;
	std::wstring seen;

	fake_alsa_set_ports(before, 3);
	UINT inputs = midiInGetNumDevs();
	fake_alsa_set_ports(after, 2);
	for (UINT id = 0; id < inputs; id++) {
		if (midiInGetDevCapsW(id, &in_caps, sizeof in_caps) == MMSYSERR_NOERROR)
			seen += std::wstring(in_caps.szPname) + L";";
	}
	UINT outputs = midiOutGetNumDevs();
	for (UINT id = 0; id < outputs; id++) {
		if (midiOutGetDevCapsW(id, &out_caps, sizeof out_caps) == MMSYSERR_NOERROR)
			seen += std::wstring(out_caps.szPname) + L";";
	}
	std::exit(seen == L"Keyboard;Pad;Synth;" ? 0 : 1);
}

TEST_F(MidiFunctions, AnswersComeFromOneMoment)
{
	EXPECT_EXIT(list_while_ports_change(), testing::ExitedWithCode(0), testing::IsEmpty());
}

void query_past_the_ends(void)
{
	const fake_port ports[] = {{20, 0, in | out, midi, "Both"}};
	MIDIINCAPSW caps;

	fake_alsa_set_ports(ports, 1);
	std::wmemset(caps.szPname, L'x', MAXPNAMELEN);
	bool ok = midiInGetDevCapsW(1, &caps, sizeof caps) == MMSYSERR_BADDEVICEID &&
		  caps.szPname[0] == L'x' &&
		  midiInGetDevCapsW(0, &caps, sizeof caps - 1) == MMSYSERR_INVALPARAM &&
		  midiInGetDevCapsW(0, nullptr, sizeof caps) == MMSYSERR_INVALPARAM &&
		  midiInGetDevCapsW(0, &caps, sizeof caps) == MMSYSERR_NOERROR &&
		  std::wcscmp(caps.szPname, L"Both") == 0;
	std::exit(ok ? 0 : 1);
}

TEST_F(MidiFunctions, QueriesCheckTheirArguments)
{
	EXPECT_EXIT(query_past_the_ends(), testing::ExitedWithCode(0), testing::IsEmpty());
}

} // namespace
