// The program-interface queries: a resource's name and properties by index,
// names to indexes and locations, and the per-interface counts, all read
// from the program's link information.
#pragma once

#include <cstdint>

struct GLContext;
struct ProgramObject;

// glGetProgramResourceName: the resource's name cut to bufSize (a
// terminator always written when bufSize > 0), with "[0]" after an array's
// name; length gets the characters written. Records its own errors.
void implGetProgramResourceName(GLContext* context, uint32_t program, uint32_t interface, uint32_t index,
                                int32_t bufSize, int32_t* length, char* name);
// glGetProgramResourceiv: one value per asked property (a list for
// GL_ACTIVE_VARIABLES and GL_COMPATIBLE_SUBROUTINES) while bufSize allows;
// length gets the count written. Records its own errors; an index past the
// interface's resources writes nothing.
void implGetProgramResourceiv(GLContext* context, uint32_t program, uint32_t interface, uint32_t index,
                              int32_t propCount, const uint32_t* props, int32_t bufSize, int32_t* length,
                              int32_t* params);
// The properties of one atomic-counter buffer (glGetActiveAtomicCounterBufferiv);
// false, with GL_INVALID_VALUE while checking is on, for an index past the
// program's buffers.
bool getAtomicCounterBufferProps(GLContext* context, const ProgramObject* program, uint32_t index, int32_t propCount,
                                 const uint32_t* props, int32_t bufSize, int32_t* length, int32_t* params);
// Name lookups; GL_INVALID_INDEX or -1 when nothing matches, without an
// error. The entry functions check the program and the interface.
uint32_t implGetProgramResourceIndex(GLContext* context, const ProgramObject* program, uint32_t interface,
                                     const char* name);
int32_t implGetProgramResourceLocation(GLContext* context, const ProgramObject* program, uint32_t interface,
                                       const char* name);
int32_t implGetProgramResourceLocationIndex(GLContext* context, const ProgramObject* program, uint32_t interface,
                                            const char* name);
// glGetProgramInterfaceiv after the entry's checks: writes nothing for a
// combination the interface does not answer.
void implGetProgramInterfaceiv(GLContext* context, const ProgramObject* program, uint32_t interface, uint32_t pname,
                               int32_t* params);
