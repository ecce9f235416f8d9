// The back end's own text formatter: debug listings are formed with it so
// their text does not depend on the C library's locale or padding rules; and
// the thin wrapper over the C library's formatted print for the places that
// use its conversions.
#pragma once

#include <cstddef>
#include <cstdint>

// Writes the formatted text into out (NUL-terminated, cut at size - 1) and
// returns the length written. %x gives exactly eight upper-case hexadecimal
// digits, %d a signed decimal without padding, %f a short decimal (as
// irFormatFloatShort), %s a string; a % before any other character writes
// that character.
size_t irFormatString(char* out, size_t size, const char* format, ...);

// The C library's formatted print into buffer, never past size bytes; its
// result.
int irSprintf(char* buffer, uint32_t size, const char* format, ...);

// "-" for a set sign bit, the integer part of |x|, "." and five fraction
// digits, truncated: -2.5 gives "-2.50000". out must hold 48 bytes.
void irFormatFloat(char* out, float x);

// The next three write without a NUL and return the end of what they wrote.
// A decimal without leading zeros ("0" for 0).
char* irFormatInt(int32_t v, char* out);
// "LARGE" outside (-2e9, 2e9) and for NaN; else the integer part, "." and up
// to six fraction digits, truncated, without trailing zeros (at least one).
char* irFormatFloatShort(char* out, float x);
// Exactly eight upper-case hexadecimal digits.
char* irFormatHex32(uint32_t v, char* out);
