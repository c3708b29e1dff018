// Console output: every line the program prints goes through console_print.
#ifndef ZAVOTRIN_CONSOLE_H
#define ZAVOTRIN_CONSOLE_H

// Switches every locale category to the user's default, so that the lines printed
// from then on come out in the user's encoding.
void select_output_locale(void);

/*
 * Formats wide text like wprintf (%s takes a wide string, %d an int) and writes it
 * to standard output in the current locale's multibyte encoding. A character the
 * encoding cannot represent comes out as one '?', and the rest of the line as
 * usual. Returns the number of characters written, or -1 if the line could not be
 * formatted or written.
 */
int console_print(const wchar_t *format, ...);

#endif
