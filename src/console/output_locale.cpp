// SPDX-FileCopyrightText: 2026 The Zavotrin developers
// SPDX-License-Identifier: MIT

#include "output_locale.h"

#include <clocale>

void select_output_locale(void)
{
	/*
	 * Selecting every category fails as a whole when any one of them names a
	 * locale that is not installed, as in a container with LANG set to one never
	 * generated and LC_CTYPE=C.UTF-8. The character type alone decides the
	 * encoding the lines come out in: it is still the user's if it can be.
	 */
	if (std::setlocale(LC_ALL, "") == nullptr)
		std::setlocale(LC_CTYPE, "");
}
