// The program-interface queries by resource index: a resource's name and
// its properties. Only the transform-feedback interfaces are read from the
// link information so far; the other interfaces answer as if the program
// had none of their resources.
#pragma once

#include <cstdint>

struct GLContext;

// Splits an array-element name ("base[12]") into its base length and index.
// A name of three characters or fewer, or one that does not end in ']', is
// plain (hasIndex false, index 0). False when the text between the last '['
// and the final ']' is not a decimal number without a leading zero (an
// empty text reads as 0).
bool parseResourceArrayName(const char* name, uint32_t* baseLength, uint32_t* arrayIndex, bool* hasIndex);

// glGetProgramResourceName: the resource's name cut to bufSize (a
// terminator always written when bufSize > 0); length gets the characters
// written. Records its own errors.
void implGetProgramResourceName(GLContext* context, uint32_t program, uint32_t interface, uint32_t index,
                                int32_t bufSize, int32_t* length, char* name);
// glGetProgramResourceiv: one value per asked property while bufSize
// allows; length gets the count written. Records its own errors.
void implGetProgramResourceiv(GLContext* context, uint32_t program, uint32_t interface, uint32_t index,
                              int32_t propCount, const uint32_t* props, int32_t bufSize, int32_t* length,
                              int32_t* params);
