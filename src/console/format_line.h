// Formatting a line of wide text, the first step of every line printed.
#ifndef ZAVOTRIN_FORMAT_LINE_H
#define ZAVOTRIN_FORMAT_LINE_H

#include <cstdarg>
#include <cstddef>

/*
 * Formats wide text like vswprintf, with %s taking a wide string and %d an int
 * on every C library, into out, which holds capacity characters with the
 * terminator. Returns the length, or -1 if the format cannot be used or the
 * line does not fit.
 */
int format_line(wchar_t *out, size_t capacity, const wchar_t *format, va_list args);

#endif
