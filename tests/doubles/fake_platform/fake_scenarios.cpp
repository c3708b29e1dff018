// SPDX-FileCopyrightText: 2026 The Zavotrin developers
// SPDX-License-Identifier: MIT

// Sets up the fake executable from its environment: ZAVOTRIN_FAKE names one of
// the device sets below, and ZAVOTRIN_FAKE_CALLS=1 reports the platform calls on
// stderr when the process ends.
#include "fake_platform.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const fake_device synth_and_keyboard[] = {
	{L"USB Keyboard", false},
	{L"Microsoft GS Wavetable Synth", false},
};

const fake_device accented[] = {
	{L"Caf\u00e9 \u03a9 \U0001D11E end", false},
};

void report_calls(void)
{
	std::fputs(fake_calls(), stderr);
}

bool set_up_scenario(void)
{
	const char *scenario = std::getenv("ZAVOTRIN_FAKE");
	const char *report = std::getenv("ZAVOTRIN_FAKE_CALLS");

	fake_reset();
	if (scenario == nullptr)
		scenario = "none";
	if (std::strcmp(scenario, "devices") == 0)
		fake_set_devices(synth_and_keyboard, 1, synth_and_keyboard, 2);
	else if (std::strcmp(scenario, "accented") == 0)
		fake_set_devices(accented, 1, accented, 1);
	else if (std::strcmp(scenario, "fail-module") == 0)
		fake_fail_module_handle(true);
	else if (std::strcmp(scenario, "fail-init") == 0)
		fake_fail_framework_init(true);
	if (report != nullptr && std::strcmp(report, "1") == 0)
		std::atexit(report_calls);
	return true;
}

[[maybe_unused]] const bool scenario_ready = set_up_scenario();

} // namespace
