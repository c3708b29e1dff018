// SPDX-FileCopyrightText: 2026 The Zavotrin developers
// SPDX-License-Identifier: MIT

// Which locale the lines come out in.
#ifndef ZAVOTRIN_OUTPUT_LOCALE_H
#define ZAVOTRIN_OUTPUT_LOCALE_H

// Switches to the user's locale from the environment, so that the lines printed
// from then on come out in the user's encoding.
void select_output_locale(void);

#endif
