// A small text formatter of the video drivers that needs no C library. Each
// routine writes into the caller's buffer without bounds checks; the caller
// provides room for the longest result (11 characters for an integer, 19
// for a float, 8 for a hexadecimal word, plus what the format adds).
#pragma once

#include <cstdarg>
#include <cstdint>

// Optional '-', then the decimal digits ("0" for zero). Returns the end.
char* qv_format_int(int32_t value, char* buffer);
// "LARGE" for a NaN or a magnitude of 2,000,000,000 or more; otherwise the
// sign, the truncated integer part, '.', and six fraction digits without
// trailing zeros (at least one left). Returns the end.
char* qv_format_float(float x, char* buffer);
// Eight upper-case hexadecimal digits, no terminator. Returns the end.
char* qv_format_hex32(uint32_t value, char* buffer);
// The format with "%d", "%f" (double), "%s" and "%x" replaced; '%' and any
// other character writes that character; a final '%' ends the text. The
// result is zero-terminated.
void qv_vformat(char* buffer, const char* format, va_list args);
void qv_format(char* buffer, const char* format, ...);
// "-" for a negative x, then "%d" of the integer part and ".%05d" of the
// fraction x 100,000 (truncated).
void qv_float_to_text(char* buffer, float x);
