// SPDX-FileCopyrightText: 2026 The Zavotrin developers
// SPDX-License-Identifier: MIT

// Console output: every line the program prints goes through console_print, and
// how standard output is treated is decided here. A line is formatted
// (format_line.h), then handed to a console as wide text, or encoded for the
// locale (encode_for_locale.h) and written.
#ifndef ZAVOTRIN_CONSOLE_H
#define ZAVOTRIN_CONSOLE_H

/*
 * Standard output failing is never worth a different ending: a reader that has
 * gone away (zavotrin | head -1), a closed descriptor or a full disk neither stops
 * the run nor changes its exit status, and no write failure is reported. Call
 * before the first line.
 */
void ignore_output_failures(void);

// Hands whatever is buffered to the system now, so that nothing the process does
// on its way out (a driver crashing as it unloads, say) can lose it.
void flush_output(void);

/*
 * Formats wide text like wprintf (%s takes a wide string, %d an int) and writes it
 * to standard output. A console (one that GetConsoleMode answers for) is handed
 * the wide text itself, each "\n" as "\r\n". Anything else gets the current
 * locale's multibyte encoding, in which a character the encoding cannot represent
 * comes out as one '?', and the rest of the line as usual. Returns the number of
 * characters written, or -1 if the line could not be formatted or written.
 */
int console_print(const wchar_t *format, ...);

#endif
