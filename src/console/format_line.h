// SPDX-FileCopyrightText: 2026 The Zavotrin developers
// SPDX-License-Identifier: MIT

// Formatting a line of wide text, the first step of every line printed.
#ifndef ZAVOTRIN_FORMAT_LINE_H
#define ZAVOTRIN_FORMAT_LINE_H

#include <cstdarg>
#include <cstddef>

/*
 * Formats wide text like vswprintf into out, which holds capacity characters
 * with the terminator, for the conversions the program's own lines use: %d, %d
 * with a one-digit width, %s or %ls (a wide string) and %%. Returns the length,
 * or -1 for any other format or a line that does not fit; then
 * format_line_by_c_library may format it, given the arguments from the start.
 */
int format_line(wchar_t *out, size_t capacity, const wchar_t *format, va_list args);

// The same for any format, through the C library's vswprintf, %s taking a wide
// string on every C library. Returns the length, or -1.
int format_line_by_c_library(wchar_t *out, size_t capacity, const wchar_t *format, va_list args);

#endif
