// The program-interface queries by resource index: a resource's name and
// its properties. Only the transform-feedback interfaces are read from the
// link information so far; the other interfaces answer as if the program
// had none of their resources.
#pragma once

#include <cstdint>

struct GLContext;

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
