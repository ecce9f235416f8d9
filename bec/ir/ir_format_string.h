// The back end's own text formatter: debug listings are formed with it so
// their text does not depend on the C library's locale or padding rules.
#pragma once

#include <cstddef>

// Writes the formatted text into out (NUL-terminated, cut at size - 1) and
// returns the length written. %x gives exactly eight upper-case hexadecimal
// digits, %d a signed decimal without padding, %s a string; a % before any
// other character writes that character.
size_t irFormatString(char* out, size_t size, const char* format, ...);
