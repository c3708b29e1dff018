// SPDX-FileCopyrightText: 2026 The Zavotrin developers
// SPDX-License-Identifier: MIT

// UTF-8 text from the sequencer and the command line, decoded into the wide
// characters the Windows names hand out.
#ifndef ZAVOTRIN_UTF8_NAMES_H
#define ZAVOTRIN_UTF8_NAMES_H

#include "platform.h"

#include <cstddef>

/*
 * Decodes length bytes of UTF-8 into out, which has room for capacity characters
 * plus the terminator; what does not fit is left out, a whole character at a
 * time. Each byte that starts no well-formed character (a stray continuation
 * byte, an overlong form, a surrogate, a value past U+10FFFF, or a sequence cut
 * off) becomes one U+FFFD. Returns the number of characters stored.
 */
size_t decode_utf8(const char *text, size_t length, WCHAR *out, size_t capacity);

// ALSA keeps a port's name in 64 bytes, terminator included.
const size_t port_name_bytes = 64;

/*
 * Decodes a port name as ALSA hands it out, up to its terminator within
 * port_name_bytes, as decode_utf8 does, except for ALSA's own cut: a name that
 * fills all 63 bytes may have been cut inside a character, and a character cut
 * short at its very end is left out rather than shown as U+FFFD.
 */
size_t decode_port_name(const char *name, WCHAR *out, size_t capacity);

#endif
