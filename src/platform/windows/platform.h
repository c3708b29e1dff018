// SPDX-FileCopyrightText: 2026 The Zavotrin developers
// SPDX-License-Identifier: MIT

// The Windows services the lister calls: the system's own, from the kernel and
// the multimedia library (winmm). The kernel's are imported as usual; the four
// MIDI functions are this layer's own (system_winmm.cpp), which hand each call
// to the winmm.dll of the system folder.
#ifndef ZAVOTRIN_PLATFORM_H
#define ZAVOTRIN_PLATFORM_H

// winmm's functions declared as ours rather than as imports from a DLL.
#define _WINMM_

#include <windows.h>

#include <mmsystem.h>

// The listing hands these sizes to the capability queries; a different layout
// would make every query fail.
static_assert(sizeof(MIDIINCAPSW) == 76, "MIDIINCAPSW is 76 bytes on Windows");
static_assert(sizeof(MIDIOUTCAPSW) == 84, "MIDIOUTCAPSW is 84 bytes on Windows");

#endif
