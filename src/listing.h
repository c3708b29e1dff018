// SPDX-FileCopyrightText: 2026 The Zavotrin developers
// SPDX-License-Identifier: MIT

// The device listing: what the program is for.
#ifndef ZAVOTRIN_LISTING_H
#define ZAVOTRIN_LISTING_H

// Prints a header and one line per device, first for the MIDI inputs, then for
// the MIDI outputs.
void list_midi_devices(void);

#endif
