#include "console.h"

#include "platform.h"

#include <climits>
#include <clocale>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <cwchar>

namespace {

// Far longer than any line the program prints (at most 50 characters or so).
const size_t max_line = 256;

/*
 * Wide formatted output reads %s as a narrow string on some C libraries and as a
 * wide one on others; %ls means a wide string on all of them. Copies format to out
 * with every %s conversion spelt %ls. Returns false if out is too small.
 */
bool spell_wide_strings(const wchar_t *format, wchar_t *out, size_t capacity)
{
	size_t written = 0;
	bool in_conversion = false;

	for (const wchar_t *p = format; *p != L'\0'; p++) {
		if (written + 2 >= capacity)
			return false;
		if (!in_conversion) {
			in_conversion = *p == L'%';
		} else if (*p == L's') {
			if (out[written - 1] != L'l')
				out[written++] = L'l';
			in_conversion = false;
		} else if (std::wcschr(L"-+ #0123456789.*hlLqjzt", *p) == nullptr) {
			in_conversion = false;
		}
		out[written++] = *p;
	}
	out[written] = L'\0';
	return true;
}

// Appends ch to out, which holds capacity characters with the terminator;
// false when it is full.
bool append(wchar_t *out, size_t capacity, size_t *written, wchar_t ch)
{
	if (*written + 1 >= capacity)
		return false;
	out[(*written)++] = ch;
	return true;
}

// value in decimal, right-aligned in a field of width characters.
bool append_number(wchar_t *out, size_t capacity, size_t *written, int value, size_t width)
{
	unsigned magnitude = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
	wchar_t digits[16];
	size_t count = 0;

	do {
		digits[count++] = static_cast<wchar_t>(L'0' + magnitude % 10);
		magnitude /= 10;
	} while (magnitude != 0);
	if (value < 0)
		digits[count++] = L'-';
	for (size_t pad = count; pad < width; pad++) {
		if (!append(out, capacity, written, L' '))
			return false;
	}
	while (count > 0) {
		if (!append(out, capacity, written, digits[--count]))
			return false;
	}
	return true;
}

/*
 * The program's own lines use only %d, %d with a one-digit width, %s (or %ls)
 * and %%, which vswprintf takes several times longer to format than everything
 * else a line costs; those are formatted here, the same as vswprintf does.
 * Returns the length, or -1 for any other format (then vswprintf formats the
 * line) or a line of capacity characters or more.
 */
int format_plain(wchar_t *out, size_t capacity, const wchar_t *format, va_list args)
{
	size_t written = 0;
	bool fits = true;

	for (const wchar_t *p = format; *p != L'\0' && fits; p++) {
		if (*p != L'%') {
			fits = append(out, capacity, &written, *p);
			continue;
		}
		p++;
		size_t width = 0;
		if (*p >= L'1' && *p <= L'9')
			width = static_cast<size_t>(*p++ - L'0');
		if (*p == L'l' && p[1] == L's')
			p++;
		if (*p == L'%' && width == 0) {
			fits = append(out, capacity, &written, L'%');
		} else if (*p == L's' && width == 0) {
			const wchar_t *text = va_arg(args, const wchar_t *);
			if (text == nullptr)
				return -1;
			for (; *text != L'\0' && fits; text++)
				fits = append(out, capacity, &written, *text);
		} else if (*p == L'd') {
			fits = append_number(out, capacity, &written, va_arg(args, int), width);
		} else {
			return -1;
		}
	}
	if (!fits)
		return -1;
	out[written] = L'\0';
	return static_cast<int>(written);
}

// Where wchar_t is UTF-16, a character outside the BMP takes two units.
size_t units_of_character(const wchar_t *text, size_t length)
{
	if (sizeof(wchar_t) == 2 && length >= 2) {
		unsigned first = static_cast<unsigned>(text[0]) & 0xFFFF;
		unsigned second = static_cast<unsigned>(text[1]) & 0xFFFF;
		if (first >= 0xD800 && first <= 0xDBFF && second >= 0xDC00 && second <= 0xDFFF)
			return 2;
	}
	return 1;
}

/*
 * Some C libraries convert a character their encoding lacks to a look-alike
 * (Ω to O, é to e) instead of failing: a character is represented only if its
 * bytes read back as that same character.
 */
bool reads_back_as(const char *bytes, size_t length, wchar_t expected)
{
	std::mbstate_t state{};
	wchar_t read_back;

	return std::mbrtowc(&read_back, bytes, length, &state) == length && read_back == expected;
}

/*
 * Converts length wide characters to the current locale's encoding, one character
 * at a time, so that one the encoding lacks costs that character alone and not the
 * rest of the line. out must hold (length + 1) * MB_LEN_MAX bytes. Returns the
 * number of bytes stored.
 */
size_t encode_each_character(const wchar_t *text, size_t length, char *out)
{
	std::mbstate_t state{};
	size_t stored = 0;

	while (length > 0) {
		size_t units = units_of_character(text, length);
		std::mbstate_t trial = state;
		size_t bytes = 0;
		bool representable = true;

		for (size_t i = 0; i < units && representable; i++) {
			size_t got = std::wcrtomb(out + stored + bytes, text[i], &trial);
			if (got == static_cast<size_t>(-1))
				representable = false;
			else
				bytes += got;
		}
		if (representable && units == 1)
			representable = reads_back_as(out + stored, bytes, text[0]);
		if (representable) {
			stored += bytes;
			state = trial;
		} else {
			out[stored++] = '?';
		}
		text += units;
		length -= units;
	}
	// Return a stateful encoding to its initial shift state; the terminator is not kept.
	char end[MB_LEN_MAX];
	size_t got = std::wcrtomb(end, L'\0', &state);
	if (got != static_cast<size_t>(-1) && got > 1) {
		std::memcpy(out + stored, end, got - 1);
		stored += got - 1;
	}
	return stored;
}

/*
 * Whether each ASCII character is a byte of its own value in the current
 * locale's encoding, and reads back as itself: then a line of ASCII characters
 * is its own encoding. Worked out once for each locale the process selects.
 */
bool ascii_is_its_own_encoding(void)
{
	static char checked_locale[max_line];
	static bool answer;
	const char *locale = std::setlocale(LC_CTYPE, nullptr);

	size_t name_length = locale != nullptr ? std::strlen(locale) : sizeof checked_locale;
	if (name_length >= sizeof checked_locale)
		return false;
	if (checked_locale[0] != '\0' && std::strcmp(locale, checked_locale) == 0)
		return answer;
	answer = true;
	for (wchar_t ch = 1; ch < 0x80 && answer; ch++) {
		char byte[MB_LEN_MAX];
		std::mbstate_t state{};
		answer = std::wcrtomb(byte, ch, &state) == 1 && byte[0] == static_cast<char>(ch) &&
			 reads_back_as(byte, 1, ch);
	}
	std::memcpy(checked_locale, locale, name_length + 1);
	return answer;
}

// The encoding of a line of ASCII characters in such a locale.
bool copy_if_ascii(const wchar_t *text, size_t length, char *out)
{
	for (size_t i = 0; i < length; i++) {
		if (text[i] == L'\0' || static_cast<unsigned long>(text[i]) >= 0x80)
			return false;
		out[i] = static_cast<char>(text[i]);
	}
	return ascii_is_its_own_encoding();
}

const size_t not_whole = static_cast<size_t>(-1);

/*
 * Most lines convert whole: one call each way instead of two per character. The
 * line (terminated text of length characters) must read back exactly, or
 * not_whole is returned and nothing may be taken from out.
 */
size_t encode_whole_line(const wchar_t *text, size_t length, char *out, size_t capacity)
{
	std::mbstate_t state{};
	const wchar_t *unconverted = text;
	wchar_t read_back[max_line];

	size_t bytes = std::wcsrtombs(out, &unconverted, capacity, &state);
	if (bytes == not_whole || unconverted != nullptr)
		return not_whole;
	state = std::mbstate_t{};
	const char *unread = out;
	size_t characters = std::mbsrtowcs(read_back, &unread, max_line, &state);
	if (characters != length || unread != nullptr ||
	    std::wmemcmp(read_back, text, length) != 0)
		return not_whole;
	return bytes;
}

/*
 * Encodes a line for the current locale into out: copied as it is when it is
 * ASCII and the encoding keeps ASCII, else converted whole, else one character
 * at a time. Returns the number of bytes.
 */
size_t encode_line(const wchar_t *line, size_t length, char *out, size_t capacity)
{
	if (copy_if_ascii(line, length, out))
		return length;
	size_t bytes = encode_whole_line(line, length, out, capacity);
	if (bytes != not_whole)
		return bytes;
	return encode_each_character(line, length, out);
}

bool is_console(HANDLE output)
{
	DWORD mode;

	return GetConsoleMode(output, &mode) != 0;
}

// The console shows the characters themselves, whatever its code page.
int write_to_console(HANDLE console, const wchar_t *text, size_t length)
{
	WCHAR lines[2 * max_line];
	DWORD units = 0;
	DWORD written;

	for (size_t i = 0; i < length; i++) {
		if (text[i] == L'\n')
			lines[units++] = L'\r';
		lines[units++] = static_cast<WCHAR>(text[i]);
	}
	// Whatever went through the C library's buffer comes first.
	std::fflush(stdout);
	if (!WriteConsoleW(console, lines, units, &written, nullptr) || written != units)
		return -1;
	return static_cast<int>(length);
}

} // namespace

void ignore_output_failures(void)
{
	// Without this, writing to a pipe whose reader is gone kills the process.
#ifdef SIGPIPE
	std::signal(SIGPIPE, SIG_IGN);
#endif
}

void flush_output(void)
{
	std::fflush(stdout);
}

void select_output_locale(void)
{
	std::setlocale(LC_ALL, "");
}

int console_print(const wchar_t *format, ...)
{
	wchar_t wide_format[max_line];
	wchar_t line[max_line];
	char encoded[(max_line + 1) * MB_LEN_MAX];
	va_list args;

	va_start(args, format);
	int length = format_plain(line, max_line, format, args);
	va_end(args);
	if (length < 0) {
		if (!spell_wide_strings(format, wide_format, max_line))
			return -1;
		va_start(args, format);
		length = std::vswprintf(line, max_line, wide_format, args);
		va_end(args);
		if (length < 0)
			return -1;
	}

	HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
	if (is_console(output))
		return write_to_console(output, line, static_cast<size_t>(length));
	size_t bytes = encode_line(line, static_cast<size_t>(length), encoded, sizeof encoded);
	if (std::fwrite(encoded, 1, bytes, stdout) != bytes)
		return -1;
	return length;
}
