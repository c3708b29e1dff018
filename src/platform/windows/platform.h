// The Windows services the lister calls: the system's own, from the kernel and
// the multimedia library (winmm).
#ifndef ZAVOTRIN_PLATFORM_H
#define ZAVOTRIN_PLATFORM_H

#include <windows.h>

#include <mmsystem.h>

// The listing hands these sizes to the capability queries; a different layout
// would make every query fail.
static_assert(sizeof(MIDIINCAPSW) == 76, "MIDIINCAPSW is 76 bytes on Windows");
static_assert(sizeof(MIDIOUTCAPSW) == 84, "MIDIOUTCAPSW is 84 bytes on Windows");

#endif
