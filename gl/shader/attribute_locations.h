// The vertex inputs of a linked program by name: glGetAttribLocation reads
// the link information's attribute table, glBindAttribLocation hands the
// binding to the compiler library for the next link.
#pragma once

#include <cstdint>

struct GLContext;
struct ProgramObject;

// The location of the active vertex input called name; -1 without a vertex
// stage, for an input kind that takes no location, or when none matches.
// With driver option bit 35 an input whose name begins with the query
// matches too.
int32_t implGetAttribLocation(GLContext* context, ProgramObject* program, const char* name);
// Records the binding for the next link. With driver option bit 41 names
// beginning "webgl_" or "_webgl_" are ignored. A refusal of the library is
// GL_INVALID_VALUE while checking is on.
void implBindAttribLocation(GLContext* context, ProgramObject* program, uint32_t index, const char* name);
