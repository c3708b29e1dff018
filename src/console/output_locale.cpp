#include "output_locale.h"

#include <clocale>

void select_output_locale(void)
{
	std::setlocale(LC_ALL, "");
}
