// The part of a program binary after the library's that carries the names
// the program's outputs were captured by (glTransformFeedbackVaryings): a
// restored program captures as the saved one did, and its queries list the
// same names. The part is a 32-bit count, then each name with its
// terminating zero byte.
#pragma once

#include <cstdint>
#include <vector>

// The bytes the part of these names takes; 0 for no names.
uint32_t xfbNamesPartLength(const char* const* names, uint32_t count);
// Writes the part into `out`, which holds xfbNamesPartLength bytes.
void writeXfbNamesPart(const char* const* names, uint32_t count, uint8_t* out);
// Reads a part of `length` bytes from an application's blob: the names,
// pointing into the part. False when the bytes are no such list: the count
// does not match the names, or a name runs past the part's end.
bool readXfbNamesPart(const uint8_t* part, uint32_t length, std::vector<const char*>* names);
